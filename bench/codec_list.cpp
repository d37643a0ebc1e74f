// codec_list.cpp - the codecs of the comparison, in the order of the tables
#include "packet_codec.h"

namespace nuvbench {

std::vector<std::unique_ptr<PacketCodec>> MakeCodecs(size_t maxMessage) {
    std::vector<std::unique_ptr<PacketCodec>> codecs;
    codecs.push_back(MakeReducer1(maxMessage));
    codecs.push_back(MakeReducer2(maxMessage, 15));
    codecs.push_back(MakeReducer2(maxMessage, 16));
    codecs.push_back(MakeLz4Stream(maxMessage));
    codecs.push_back(MakeZstdFlush(maxMessage));
    codecs.push_back(MakeZlibSyncFlush(maxMessage));
    codecs.push_back(MakeLzo1x1(maxMessage));
    codecs.push_back(MakeSnappy(maxMessage));
    codecs.push_back(MakeMemcpy(maxMessage));
    for (const int level : {1, 6}) codecs.push_back(MakeLibdeflateAnchor(level));
    return codecs;
}

}  // namespace nuvbench
