#pragma once

// The AMP page: the lit amp with its six knobs, channel switch and meters. For now the page's artwork alone; its controls come later.

#include "ui/Page.h"

namespace ovra::ui
{

class AmpPage final : public Page
{
public:
    explicit AmpPage (OvraAudioProcessor& processor);
    ~AmpPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpPage)
};

} // namespace ovra::ui
