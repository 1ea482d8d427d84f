#pragma once

// The CAB page: the two cabinet slots, drawn by code over the plain background. For now the page's artwork alone; its controls come later.

#include "ui/Page.h"

namespace ovra::ui
{

class CabPage final : public Page
{
public:
    explicit CabPage (OvraAudioProcessor& processor);
    ~CabPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabPage)
};

} // namespace ovra::ui
