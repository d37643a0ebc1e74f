// The version 2 bit readers: the 64-bit BitReader and the 32-bit
// NarrowBitReader that the decoder's steps use on 32-bit machines, handing
// the stream back and forth, then the tail.  Every bit taken must be the
// stream's next bit, whichever reader takes it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "reducer2/bit_reader.h"

namespace nuvreduc::test::v2 {
namespace {

using nuvreduc::v2::BitReader;
using nuvreduc::v2::kTailBytes;
using nuvreduc::v2::NarrowBitReader;

class StreamBits {
public:
    explicit StreamBits(const std::vector<uint8_t>& data) : data_(data) {}
    // Takes `width` bits from `reader` and checks them against the stream.
    template <typename Reader>
    void Take(Reader& reader, uint32_t width) {
        const uint32_t value = reader.Take(width);
        for (uint32_t k = 0; k < width; ++k, ++position_)
            ASSERT_EQ((value >> k) & 1, (data_[position_ / 8] >> (position_ % 8)) & 1) << "bit " << position_;
    }
    uint64_t position() const { return position_; }

private:
    const std::vector<uint8_t>& data_;
    uint64_t position_ = 0;
};

// Steps of random widths, as many as the readers allow far from the end,
// each run of them on one reader or the other; then the tail's checked
// refills up to the end of the data's words.
TEST(BitReaders, NarrowAndWideStepsTakeTheStreamsBitsInOrder) {
    for (const uint32_t length : {12u, 13u, 40u, 257u, 1000u}) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", seed " << seed);
            std::mt19937 rng(seed * 1000 + length);
            std::vector<uint8_t> data(length);
            for (auto& b : data) b = static_cast<uint8_t>(rng());
            StreamBits stream(data);
            BitReader reader(data.data(), data.data() + data.size());
            bool more = true;
            while (more) {
                if (rng() % 2 == 0 && NarrowBitReader::FarFromEnd(reader.in, reader.end)) {
                    NarrowBitReader narrow(reader);
                    for (uint32_t s = rng() % 5; s != 0 && narrow.FarFromEnd(); --s) {
                        narrow.RefillFast();
                        stream.Take(narrow, 1 + rng() % 11);
                        narrow.RefillAtPoint();
                        stream.Take(narrow, 1 + rng() % 16);
                    }
                    narrow.StoreInto(reader);
                } else if (reader.FarFromEnd()) {
                    for (uint32_t s = rng() % 5; s != 0 && reader.FarFromEnd(); --s) {
                        reader.RefillFast();
                        stream.Take(reader, 1 + rng() % 24);
                        stream.Take(reader, 1 + rng() % 21);
                    }
                } else {
                    more = false;
                }
                ASSERT_EQ(reader.Taken(), stream.position());
            }
            uint8_t tail[kTailBytes];
            reader.MoveToTail(tail);
            // A reader in the tail is never narrowed: what narrowing hands
            // back could lie in front of the copy.
            EXPECT_FALSE(NarrowBitReader::FarFromEnd(reader.in, reader.end));
            // The word rule lets the refills go on while 16 more bits lie in
            // the data's whole words, and no further.
            const uint64_t wordBits = 16 * (length / 2);
            while (reader.RefillChecked()) stream.Take(reader, 16);
            EXPECT_LE(stream.position(), wordBits);
            EXPECT_GT(stream.position() + 16, wordBits);
            EXPECT_EQ(reader.ReadPosition(), data.data() + 2 * (length / 2));
        }
    }
}

}  // namespace
}  // namespace nuvreduc::test::v2
