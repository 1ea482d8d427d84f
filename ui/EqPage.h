#pragma once

// The EQ page: ten faders, two shelves, the on button and the PRE/POST switch. For now the page's artwork alone; its controls come later.

#include "ui/Page.h"

namespace ovra::ui
{

class EqPage final : public Page
{
public:
    explicit EqPage (OvraAudioProcessor& processor);
    ~EqPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPage)
};

} // namespace ovra::ui
