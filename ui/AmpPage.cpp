#include "ui/AmpPage.h"

#include "BinaryData.h"

namespace ovra::ui
{

AmpPage::AmpPage (OvraAudioProcessor& processorToUse)
    : Page (processorToUse, pageArtRects::amp, BinaryData::page_amp_jpg, BinaryData::page_amp_jpgSize)
{
}

AmpPage::~AmpPage() = default;

} // namespace ovra::ui
