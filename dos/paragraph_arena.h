#pragma once
// DOS-like memory in 16-byte paragraphs (INT 21h AH=48h allocate, 49h release): a block of
// conventional memory starting at a fixed segment, handed out first-fit as blocks named by
// their segment. How many paragraphs are free is a setting, so a test can leave too little
// for a request.
//
// The bytes of a block are reached through Bytes(segment, length), which never gives a view
// outside the arena, whatever segment it is asked for.

#include "dos/dos_result.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace dos {

class ParagraphArena {
public:
    static constexpr uint16_t kDefaultFirstSegment = 0x1000;
    static constexpr uint16_t kDefaultParagraphs = 0x8000; // 512 KB

    // `paragraphs` of memory from `firstSegment` on, all free; cut so that the arena ends
    // below 1 MB.
    explicit ParagraphArena(uint16_t paragraphs = kDefaultParagraphs,
                            uint16_t firstSegment = kDefaultFirstSegment);

    // AH=48h. Success: value is the block's segment. Failure: InsufficientMemory, and
    // LargestFreeBlock() tells what could be had (DOS's BX).
    DosResult Allocate(uint16_t paragraphs);
    // AH=49h: `segment` must be the start of an allocated block, else InvalidBlock.
    DosResult Release(uint16_t segment);

    uint16_t LargestFreeBlock() const;
    uint32_t FreeParagraphs() const;
    uint16_t FirstSegment() const { return firstSegment_; }
    uint32_t Paragraphs() const { return paragraphs_; }
    bool IsAllocated(uint16_t segment) const { return blocks_.count(segment) != 0; }

    // The memory from segment:0 on, at most lengthBytes long, cut at the arena's end; empty
    // when the segment lies outside the arena. Valid while the arena lives.
    std::span<uint8_t> Bytes(uint16_t segment, uint32_t lengthBytes);

private:
    uint16_t firstSegment_;
    uint32_t paragraphs_;
    // Zeroed by calloc, fresh from the system for a block this large: its pages cost no
    // page fault until they are first used (the catalogue uses 32 KB of its 512 KB).
    struct FreeBytes {
        void operator()(uint8_t *bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], FreeBytes> memory_;
    std::map<uint16_t, uint16_t> blocks_; // segment -> paragraphs, allocated blocks only
};

} // namespace dos
