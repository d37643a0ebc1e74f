// state_block.hpp - a zero-filled, cache-line aligned state block that stays
// at one address for the life of a stream
//
// The module keeps addresses inside the block (the ring's base, and the
// version 1 encoder's own table pointers), so the block lives on the heap
// and only the owning pointer moves with an Encoder or Decoder.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace nuvreduc {

class StateBlock {
public:
    // Returns nullptr when the memory cannot be had.
    static std::unique_ptr<StateBlock> Allocate(uint32_t bytes) {
        void* memory = ::operator new[](bytes, kAlignment, std::nothrow);
        if (memory == nullptr) return nullptr;
        std::unique_ptr<StateBlock> block(new (std::nothrow) StateBlock(static_cast<uint8_t*>(memory), bytes));
        if (!block) ::operator delete[](memory, kAlignment);
        else block->Zero();
        return block;
    }

    ~StateBlock() { ::operator delete[](data_, kAlignment); }
    StateBlock(const StateBlock&) = delete;
    StateBlock& operator=(const StateBlock&) = delete;

    uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    void Zero() { std::memset(data_, 0, size_); }

private:
    static constexpr std::align_val_t kAlignment{64};
    StateBlock(uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    uint8_t* data_;
    uint32_t size_;
};

}  // namespace nuvreduc
