#pragma once

// The POST-FX page: the reverb and the tape delay. For now the page's artwork alone; its controls come later.

#include "ui/Page.h"

namespace ovra::ui
{

class PostPage final : public Page
{
public:
    explicit PostPage (OvraAudioProcessor& processor);
    ~PostPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostPage)
};

} // namespace ovra::ui
