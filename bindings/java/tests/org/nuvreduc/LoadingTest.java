// LoadingTest.java - the native library comes from where the run says
package org.nuvreduc;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

class LoadingTest {
    @Test
    void loadsTheNativeLibraryFromWhereTheRunSays() {
        assertTrue(Nuvreduc.version().startsWith(Nuvreduc.versionNumber() / 10000 + "."));
        assertEquals(System.getProperty("nuvreduc.expectLoadedFrom"), Nuvreduc.loadedFrom);
    }
}
