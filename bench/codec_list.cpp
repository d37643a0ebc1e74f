// codec_list.cpp - the codecs of the comparison, in the order of the tables
//
// The main comparison (bench/run.sh picks it with --codecs) is version 1's
// level 1, version 2, and the fastest of each peer; the same two versions
// through the loaded module file stand beside the library's for the speed
// targets; the comparison of the version 1 levels adds levels 2 to 12, the
// format's limit (v1-limit: the exact shortest path of each packet), a
// greedy parse of depth 4 (v1-greedy4, the fast level's reference), version
// 2's levels 2 and up (v2-w16-2, ...) and the peers' strong settings: LZ4 HC
// 12, deflate 9, zstd 3, 9 and 19.
#include "levels/levels.h"
#include "packet_codec.h"

namespace nuvbench {

std::vector<std::unique_ptr<PacketCodec>> MakeCodecs(size_t maxMessage) {
    std::vector<std::unique_ptr<PacketCodec>> codecs;
    codecs.push_back(MakeReducer1(maxMessage, 1));
    for (uint32_t level = 2; level <= nuvreduc::levels::kMaxLevel; ++level)
        codecs.push_back(MakeReducer1(maxMessage, level));
    codecs.push_back(MakeReducer1(maxMessage, kV1LimitLevel));
    codecs.push_back(MakeReducer1(maxMessage, kV1Greedy4Level));
    codecs.push_back(MakeReducer2(maxMessage, 15));
    codecs.push_back(MakeReducer2(maxMessage, 16));
    for (uint32_t level = 2; level <= nuvreduc::levels::kV2MaxLevel; ++level)
        codecs.push_back(MakeReducer2(maxMessage, 16, ReducerTable::kLibrary, level));
    codecs.push_back(MakeReducer1(maxMessage, 1, ReducerTable::kModuleFile));
    codecs.push_back(MakeReducer2(maxMessage, 15, ReducerTable::kModuleFile));
    codecs.push_back(MakeReducer2(maxMessage, 16, ReducerTable::kModuleFile));
    codecs.push_back(MakeLz4Stream(maxMessage, 0));
    codecs.push_back(MakeLz4Stream(maxMessage, 12));
    for (int level : {1, 3, 9, 19}) codecs.push_back(MakeZstdFlush(maxMessage, level));
    codecs.push_back(MakeZlibSyncFlush(maxMessage, 1));
    codecs.push_back(MakeZlibSyncFlush(maxMessage, 9));
    codecs.push_back(MakeLzo1x1(maxMessage));
    codecs.push_back(MakeSnappy(maxMessage));
    codecs.push_back(MakeMemcpy(maxMessage));
    for (const int level : {1, 6}) codecs.push_back(MakeLibdeflateAnchor(level));
    return codecs;
}

}  // namespace nuvbench
