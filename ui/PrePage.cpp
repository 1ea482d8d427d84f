#include "ui/PrePage.h"

#include "BinaryData.h"

namespace ovra::ui
{

PrePage::PrePage (OvraAudioProcessor& processorToUse)
    : Page (processorToUse, pageArtRects::pre, BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize)
{
}

PrePage::~PrePage() = default;

} // namespace ovra::ui
