// First-fit paragraph allocation over one block of conventional memory.
#include "dos/paragraph_arena.h"

#include <algorithm>
#include <new>

namespace dos {

// Only the allocated blocks are recorded, in a map sorted by segment, and free space is whatever
// lies between them, so the allocating and measuring methods walk the same gaps from the arena's
// start to its end. Segment sums are done in 32 bits because the end can be 0x10000, which a
// uint16_t cannot hold.
ParagraphArena::ParagraphArena(uint16_t paragraphs, uint16_t firstSegment)
    : firstSegment_(firstSegment),
      paragraphs_(std::min<uint32_t>(paragraphs, 0x10000u - firstSegment)),
      memory_(static_cast<uint8_t *>(std::calloc(std::max<uint32_t>(paragraphs_, 1), 16))) {
    if (!memory_)
        throw std::bad_alloc();
}

DosResult ParagraphArena::Allocate(uint16_t paragraphs) {
    // Walk the gaps between allocated blocks, lowest first.
    uint32_t gapStart = firstSegment_;
    const uint32_t end = uint32_t{firstSegment_} + paragraphs_;
    for (auto it = blocks_.begin();; ++it) {
        const uint32_t gapEnd = it == blocks_.end() ? end : it->first;
        // A request for zero paragraphs fails even with memory free: an empty block would share
        // its segment, the map key, with the next block placed there.
        if (gapEnd - gapStart >= paragraphs && paragraphs > 0) {
            const auto segment = static_cast<uint16_t>(gapStart);
            blocks_[segment] = paragraphs;
            return DosResult::Ok(segment);
        }
        // The gap after the last block has been tried by now, so the end iterator is never
        // dereferenced or advanced.
        if (it == blocks_.end())
            break;
        gapStart = uint32_t{it->first} + it->second;
    }
    return DosResult::Fail(DosError::InsufficientMemory);
}

DosResult ParagraphArena::Release(uint16_t segment) {
    const auto it = blocks_.find(segment);
    if (it == blocks_.end())
        return DosResult::Fail(DosError::InvalidBlock);
    // Free neighbours need no merging, since the next walk sees one larger gap.
    blocks_.erase(it);
    return DosResult::Ok(0);
}

uint16_t ParagraphArena::LargestFreeBlock() const {
    uint32_t largest = 0;
    uint32_t gapStart = firstSegment_;
    for (const auto &[segment, length] : blocks_) {
        largest = std::max<uint32_t>(largest, segment - gapStart);
        gapStart = uint32_t{segment} + length;
    }
    // The tail gap: with 0x100 paragraphs from 0x1000 and one block of 0x40 at 0x1000, it is
    // 0x1100 - 0x1040 = 0xC0.
    largest = std::max<uint32_t>(largest, uint32_t{firstSegment_} + paragraphs_ - gapStart);
    return static_cast<uint16_t>(std::min<uint32_t>(largest, 0xFFFF));
}

uint32_t ParagraphArena::FreeParagraphs() const {
    uint32_t used = 0;
    for (const auto &block : blocks_)
        used += block.second;
    return paragraphs_ - used;
}

std::span<uint8_t> ParagraphArena::Bytes(uint16_t segment, uint32_t lengthBytes) {
    if (segment < firstSegment_ || uint32_t{segment} >= uint32_t{firstSegment_} + paragraphs_)
        return {};
    const uint32_t from = (uint32_t{segment} - firstSegment_) * 16u;
    // The check above keeps `from` below the arena's size, so the subtraction cannot wrap; block
    // bounds are not applied.
    const uint32_t length = std::min<uint32_t>(lengthBytes, paragraphs_ * 16u - from);
    return std::span<uint8_t>(memory_.get() + from, length);
}

} // namespace dos
