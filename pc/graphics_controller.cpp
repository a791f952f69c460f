// The sequencer and graphics controller registers behind ports 3C4h/3C5h and 3CEh/3CFh,
// and the status port 3BAh. An index port keeps the index last written to it, so a writer
// may select a register once and then write its data port alone.
#include "pc/video_adapter.h"

namespace pc {

uint8_t VideoAdapter::In(uint16_t p) {
    if (p == port::MonoStatus) {
        if (kind_ == AdapterKind::Hercules) {
            // The retrace bit toggles as the beam runs; a few hundred reads per change are
            // enough for any detection loop to see it move.
            ++retraceReads_;
            return (retraceReads_ / 256) & 1 ? 0x80 : 0x00;
        }
        if (kind_ == AdapterKind::Mda)
            return 0x00;
        return 0xFF;
    }
    if (p == port::SequencerIndex)
        return seqIndex_;
    if (p == port::GraphicsIndex)
        return gcIndex_;
    if (p == port::SequencerData)
        return seqIndex_ < sequencer_.size() ? sequencer_[seqIndex_] : 0xFF;
    if (p == port::GraphicsData)
        return gcIndex_ < 9 ? graphics_[gcIndex_] : 0xFF;
    return 0xFF;
}

} // namespace pc
