#include "ui/PostPage.h"

#include "BinaryData.h"

namespace ovra::ui
{

PostPage::PostPage (OvraAudioProcessor& processorToUse)
    : Page (processorToUse, pageArtRects::post, BinaryData::page_post_jpg, BinaryData::page_post_jpgSize)
{
}

PostPage::~PostPage() = default;

} // namespace ovra::ui
