#pragma once

#include "ui/CabSlot.h"
#include "ui/Page.h"

namespace ovra::ui
{

// The CAB page: the two cabinet slots side by side over a shaded backdrop with a faint grid. It has no
// picture of its own; the slots draw everything they show.
class CabPage final : public Page
{
public:
    explicit CabPage (OvraAudioProcessor& processor);
    ~CabPage() override;

    void tick() override;
    void layout() override;
    void paintStatic (juce::Graphics& g) override;

    CabSlot slotA;
    CabSlot slotB;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabPage)
};

} // namespace ovra::ui
