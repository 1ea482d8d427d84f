#pragma once

// The PRE-FX page: the overdrive and vowel pedals. For now the page's artwork alone; its controls come later.

#include "ui/Page.h"

namespace ovra::ui
{

class PrePage final : public Page
{
public:
    explicit PrePage (OvraAudioProcessor& processor);
    ~PrePage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrePage)
};

} // namespace ovra::ui
