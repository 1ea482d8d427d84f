#include "ui/EqPage.h"

#include "BinaryData.h"

namespace ovra::ui
{

EqPage::EqPage (OvraAudioProcessor& processorToUse)
    : Page (processorToUse, pageArtRects::eq, BinaryData::page_eq_jpg, BinaryData::page_eq_jpgSize)
{
}

EqPage::~EqPage() = default;

} // namespace ovra::ui
