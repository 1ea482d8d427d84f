#include "ui/CabPage.h"

namespace ovra::ui
{

CabPage::CabPage (OvraAudioProcessor& processorToUse)
    : Page (processorToUse, pageArtRects::cab, nullptr, 0)
{
}

CabPage::~CabPage() = default;

} // namespace ovra::ui
