#include "HeadTrackingIndicators.h"

namespace velnor
{

namespace
{
    /** A head seen from above, facing up, in a box of this size: the skull, the nose and the
        two ears. */
    juce::Path headFromAbove (juce::Rectangle<float> box)
    {
        juce::Path head;
        const auto r = juce::jmin (box.getWidth(), box.getHeight()) * 0.5f;
        const auto c = box.getCentre();

        head.addEllipse (c.x - 0.62f * r, c.y - 0.7f * r, 1.24f * r, 1.45f * r);
        head.addTriangle (c.x - 0.16f * r, c.y - 0.66f * r, c.x + 0.16f * r, c.y - 0.66f * r, c.x, c.y - 0.92f * r);
        head.addEllipse (c.x - 0.78f * r, c.y - 0.18f * r, 0.22f * r, 0.42f * r);
        head.addEllipse (c.x + 0.56f * r, c.y - 0.18f * r, 0.22f * r, 0.42f * r);
        return head;
    }

    constexpr float coneHalfAngleDegrees = 30.0f;
} // namespace

HeadTrackingButton::HeadTrackingButton (std::function<bool()> tracking, std::function<bool()> receiving)
    : juce::Button ("Head tracking"), isTracking (std::move (tracking)), isReceiving (std::move (receiving))
{
    setTooltip ("Head tracking");
    refresh();
    startTimerHz (4);
}

HeadTrackingButton::~HeadTrackingButton() { stopTimer(); }

void HeadTrackingButton::refresh()
{
    const auto tracking = isTracking != nullptr && isTracking();
    const auto receiving = tracking && isReceiving != nullptr && isReceiving();

    if (tracking != shownTracking || receiving != shownReceiving)
    {
        shownTracking = tracking;
        shownReceiving = receiving;
        repaint();
    }
}

juce::Colour HeadTrackingButton::paintRoundButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool isLit,
                                                  bool isHighlighted, bool isDown)
{
    const auto accent = juce::Colour (Colours::accent);
    const auto stroke = juce::jmax (1.0f, bounds.getWidth() * 0.05f);

    // Outlined like the speakers when off, filled when on: readable on either skin.
    g.setColour (isLit ? accent : accent.withAlpha (isHighlighted ? 0.25f : 0.12f));
    g.fillEllipse (bounds);
    g.setColour (accent);
    g.drawEllipse (bounds, stroke);

    if (isDown)
    {
        g.setColour (juce::Colours::black.withAlpha (0.2f));
        g.fillEllipse (bounds);
    }

    return isLit ? juce::Colour (0xff102a30) : accent;
}

void HeadTrackingButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto bounds = getLocalBounds().toFloat().reduced (1.5f);
    const auto stroke = juce::jmax (1.0f, bounds.getWidth() * 0.05f);

    g.setColour (paintRoundButton (g, bounds, shownTracking, isHighlighted, isDown));
    g.fillPath (headFromAbove (bounds.reduced (bounds.getWidth() * 0.22f)));

    if (shownReceiving)
    {
        const auto dot = bounds.getWidth() * 0.26f;
        const auto area = juce::Rectangle<float> (dot, dot).withPosition (bounds.getRight() - dot, bounds.getY());
        g.setColour (juce::Colour (0xff102a30));
        g.fillEllipse (area.expanded (stroke));
        g.setColour (juce::Colour (Colours::receiving));
        g.fillEllipse (area);
    }
}

HeadOrientationView::HeadOrientationView (std::function<std::optional<double>()> reader, float offset)
    : yawWhenTracking (std::move (reader)), listenerOffset (offset)
{
    setInterceptsMouseClicks (false, false);
    refresh();
    startTimerHz (30);
}

HeadOrientationView::~HeadOrientationView() { stopTimer(); }

void HeadOrientationView::refresh()
{
    const auto yaw = yawWhenTracking != nullptr ? yawWhenTracking() : std::nullopt;

    // A tenth of a degree is well under a pixel at any window size.
    const auto changed = yaw.has_value() != shownYaw.has_value()
                         || (yaw.has_value() && std::abs (*yaw - *shownYaw) >= 0.1);

    if (! changed)
        return;

    shownYaw = yaw;
    setVisible (shownYaw.has_value());
    repaint();
}

void HeadOrientationView::paint (juce::Graphics& g)
{
    if (! shownYaw.has_value())
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto centre = juce::Point<float> (bounds.getCentreX(), bounds.getCentreY() - listenerOffset * bounds.getHeight());
    const auto headSize = bounds.getHeight() * 0.075f;
    const auto coneLength = bounds.getHeight() * 0.36f;

    // Yaw is positive to the left, which is anticlockwise on the diagram; the diagram's front is
    // up and angles here run clockwise from it.
    const auto facing = juce::degreesToRadians ((float) -*shownYaw);
    const auto halfCone = juce::degreesToRadians (coneHalfAngleDegrees);

    juce::Path cone;
    cone.startNewSubPath (centre);
    cone.addCentredArc (centre.x, centre.y, coneLength, coneLength, 0.0f, facing - halfCone, facing + halfCone, false);
    cone.closeSubPath();

    const auto accent = juce::Colour (HeadTrackingButton::Colours::accent);
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.35f), centre, accent.withAlpha (0.0f),
                                             centre.getPointOnCircumference (coneLength, facing), true));
    g.fillPath (cone);

    const auto head = headFromAbove (juce::Rectangle<float> (headSize, headSize).withCentre (centre));
    const auto turn = juce::AffineTransform::rotation (facing, centre.x, centre.y);
    g.setColour (accent.withAlpha (0.9f));
    g.fillPath (head, turn);
}

} // namespace velnor
