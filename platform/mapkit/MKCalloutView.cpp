#include "mapkit/MKCalloutView.h"

#include "graphics/UIColor.h"
#include "mapkit/MKMapView.h"
#include "uikit/UILabel.h"

#include <algorithm>

Ref<MKCalloutView> MKCalloutView::initForAnnotationView(const Ref<MKAnnotationView>& view)
{
    auto callout = makeView<MKCalloutView>(CGRectZero);
    callout->m_annotationView = view;
    callout->setBackgroundColor(UIColor::whiteColor());
    callout->m_titleLabel = UILabel::initWithFrame(CGRectZero);
    callout->m_subtitleLabel = UILabel::initWithFrame(CGRectZero);
    callout->addSubview(callout->m_titleLabel);
    callout->addSubview(callout->m_subtitleLabel);
    if (view->leftCalloutAccessoryView())
        callout->addSubview(view->leftCalloutAccessoryView());
    if (view->rightCalloutAccessoryView())
        callout->addSubview(view->rightCalloutAccessoryView());
    callout->refresh();
    return callout;
}

void MKCalloutView::refresh()
{
    const auto& annotation = m_annotationView->annotation();
    m_title = annotation ? annotation->title().value_or("") : "";
    m_subtitle = annotation ? annotation->subtitle().value_or("") : "";
    m_titleLabel->setText(m_title);
    m_subtitleLabel->setText(m_subtitle);
    m_titleLabel->sizeToFit();
    m_subtitleLabel->sizeToFit();

    const CGFloat margin = 8;
    // The part of the map the bubble stands on that the user sees and touches, once it is there:
    // the map less what the bars of its screen cover. The bubble keeps this far inside it.
    const CGFloat edge = 4;
    CGRect area = seenArea();
    auto left = m_annotationView->leftCalloutAccessoryView();
    auto right = m_annotationView->rightCalloutAccessoryView();
    CGFloat leftWidth = left ? left->bounds().size.width + margin : 0;
    CGFloat rightWidth = right ? right->bounds().size.width + margin : 0;
    CGSize title = m_titleLabel->bounds().size;
    CGSize subtitle = m_subtitle.empty() ? CGSizeZero : m_subtitleLabel->bounds().size;
    CGFloat textWidth = std::max(title.width, subtitle.width);
    // No wider than the map: longer texts end in an ellipsis.
    if (!CGRectIsNull(area))
        textWidth = std::max<CGFloat>(
            0, std::min(textWidth, area.size.width - 2 * edge - 2 * margin - leftWidth - rightWidth));
    title.width = std::min(title.width, textWidth);
    subtitle.width = std::min(subtitle.width, textWidth);
    CGFloat textHeight = title.height + subtitle.height;
    CGFloat accessoryHeight = std::max(left ? left->bounds().size.height : 0, right ? right->bounds().size.height : 0);
    CGFloat height = std::max(textHeight, accessoryHeight) + 2 * margin;
    CGFloat width = margin + leftWidth + textWidth + rightWidth + margin;

    m_titleLabel->setFrame(CGRectMake(margin + leftWidth, (height - textHeight) / 2, title.width, title.height));
    m_subtitleLabel->setFrame(
        CGRectMake(margin + leftWidth, (height - textHeight) / 2 + title.height, subtitle.width, subtitle.height));
    m_subtitleLabel->setHidden(m_subtitle.empty());
    if (left)
        left->setFrame(CGRectMake(
            margin, (height - left->bounds().size.height) / 2, left->bounds().size.width, left->bounds().size.height));
    if (right)
        right->setFrame(CGRectMake(width - margin - right->bounds().size.width,
            (height - right->bounds().size.height) / 2, right->bounds().size.width, right->bounds().size.height));

    // Above the annotation view's top middle, moved by its callout offset. While that middle is
    // within the sides of the part in sight and some of the view shows between its top and
    // bottom, the bubble is whole in sight: moved sideways as little as keeps it inside, and
    // below the view where there is no room above it. A view moved out of sight (off the map, or
    // under a bar) takes its bubble along.
    auto anchor = m_annotationView->frame();
    auto offset = m_annotationView->calloutOffset();
    CGFloat middle = anchor.origin.x + anchor.size.width / 2;
    CGFloat x = middle - width / 2 + offset.x;
    CGFloat y = anchor.origin.y - height + offset.y;
    bool shows = !CGRectIsNull(area) && middle >= CGRectGetMinX(area) && middle <= CGRectGetMaxX(area)
        && CGRectGetMaxY(anchor) > CGRectGetMinY(area) && CGRectGetMinY(anchor) < CGRectGetMaxY(area);
    if (shows) {
        x = std::max(std::min(x, CGRectGetMaxX(area) - edge - width), CGRectGetMinX(area) + edge);
        if (y < CGRectGetMinY(area) + edge && CGRectGetMaxY(anchor) + height <= CGRectGetMaxY(area) - edge)
            y = CGRectGetMaxY(anchor);
    }
    setFrame(CGRectMake(x, y, width, height));
}

CGRect MKCalloutView::seenArea() const
{
    auto parent = superview();
    if (!parent)
        return CGRectNull;
    CGRect bounds = parent->bounds();
    auto container = std::dynamic_pointer_cast<MKAnnotationContainerView>(parent);
    auto map = container ? container->mapView() : nullptr;
    if (!map)
        return bounds;
    CGRect seen = UIEdgeInsetsInsetRect(bounds, map->coveredInsets());
    return seen.size.width > 0 && seen.size.height > 0 ? seen : bounds;
}

void MKCalloutView::didMoveToSuperview()
{
    if (superview())
        refresh();
}

VX_REGISTER_CLASS(MKCalloutView);
