/*
 * Reads SVG path text and builds the matching painter path. The parser loops over commands, taking
 * letters, numbers and flags from a forward-moving reader, and hands arcs to a helper that turns
 * them into cubic curves. Between rounds it carries the current point, the start of the subpath,
 * the last control point and the previous command, which repeated, relative and smooth commands
 * depend on. The first error ends the parse and empties the output path.
 */
#include "Graph.SvgPath.h"

#include <cmath>

namespace GraphSvgPath
{
class TPathReader
{
public:
    explicit TPathReader(const QString& text) : FText(text) {}

    void SkipSeparators()
    {
        while (FPos < FText.size() && (FText[FPos].isSpace() || FText[FPos] == u','))
            ++FPos;
    }
    bool AtEnd()
    {
        SkipSeparators();
        return FPos >= FText.size();
    }
    // Looks only at the first character: a lone sign passes here and is rejected later by Number.
    bool NextIsNumber()
    {
        SkipSeparators();
        if (FPos >= FText.size())
            return false;
        const QChar c = FText[FPos];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }
    // Does not check for the end itself, so call it only after AtEnd has returned false.
    QChar Command()
    {
        SkipSeparators();
        return FText[FPos++];
    }
    // Stops at the first character that cannot continue the number, so numbers may touch: "1-2"
    // reads as 1 and -2, "0.5.5" as 0.5 and .5.
    bool Number(double& value)
    {
        SkipSeparators();
        const qsizetype start = FPos;
        if (FPos < FText.size() && (FText[FPos] == u'-' || FText[FPos] == u'+'))
            ++FPos;
        bool digits = false;
        while (FPos < FText.size() && FText[FPos].isDigit())
            ++FPos, digits = true;
        if (FPos < FText.size() && FText[FPos] == u'.')
        {
            ++FPos;
            while (FPos < FText.size() && FText[FPos].isDigit())
                ++FPos, digits = true;
        }
        if (!digits)
            return false;
        if (FPos < FText.size() && (FText[FPos] == u'e' || FText[FPos] == u'E'))
        {
            qsizetype save = FPos++;
            if (FPos < FText.size() && (FText[FPos] == u'-' || FText[FPos] == u'+'))
                ++FPos;
            bool exponent = false;
            while (FPos < FText.size() && FText[FPos].isDigit())
                ++FPos, exponent = true;
            // An "e" without digits after it is not an exponent; the position goes back so that
            // the letter is read as the next command.
            if (!exponent)
                FPos = save;
        }
        bool ok = false;
        value = FText.mid(start, FPos - start).toDouble(&ok);
        // A number too large for a double, such as 1e999, fails the parse instead of putting an
        // infinity into the path.
        return ok && std::isfinite(value);
    }
    // Takes exactly one character, because arc flags may be written without separators: "0110" is
    // the flags 0 and 1 followed by the number 10.
    bool Flag(bool& value)
    {
        SkipSeparators();
        if (FPos >= FText.size() || (FText[FPos] != u'0' && FText[FPos] != u'1'))
            return false;
        value = FText[FPos++] == u'1';
        return true;
    }

private:
    // Only a reference, so the text must outlive the reader.
    const QString& FText;
    qsizetype FPos = 0;
};

// An elliptical arc from the current point, as cubic segments (SVG implementation notes, F.6.5).
void ArcTo(QPainterPath& path, QPointF from, double rx, double ry, double angle, bool large, bool sweep, QPointF to)
{
    // With equal end points no ellipse is determined, and nothing is drawn.
    if (from == to)
        return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A zero radius degenerates to a straight line, and the divisions by rx and ry below need both
    // to be non-zero.
    if (rx == 0 || ry == 0)
    {
        path.lineTo(to);
        return;
    }
    const double phi = angle * M_PI / 180;
    const double c = std::cos(phi), s = std::sin(phi);
    // Half the chord, turned by -phi so that the ellipse axes line up with the coordinate axes.
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Above 1 the ellipse is too small to reach both points, and the radii grow just enough: from
    // (0,0) to (4,0) with radii 1, x1 is -2, lambda is 4 and both radii become 2.
    if (lambda > 1)
    {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii were enlarged num is zero in theory and may round to just below it; the
    // clamp keeps the square root from giving NaN.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses of this size pass through both points; the sign picks the centre that fits the
    // two flags.
    if (large == sweep)
        coef = -coef;
    const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    // Turns the centre back by phi and moves it by the midpoint of the chord.
    const double cx = c * cx1 - s * cy1 + (from.x() + to.x()) / 2;
    const double cy = s * cx1 + c * cy1 + (from.y() + to.y()) / 2;
    // Signed angle from u to v, between -pi and pi, from their cross and dot products.
    const auto angleOf = [](double ux, double uy, double vx, double vy)
    { return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy); };
    const double theta1 = angleOf(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angleOf((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // The angle is brought to the side the sweep flag asks for: -pi/2 with sweep set becomes 3
    // pi/2.
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;
    // No segment spans more than a quarter turn, which keeps the cubic close to the ellipse. A
    // delta of 2.0 gives 2 segments of 1.0 each.
    const int segments = std::max(1, int(std::ceil(std::fabs(delta) / (M_PI / 2))));
    const double step = delta / segments;
    // Handle length relative to the derivative, about 0.5523 for a quarter turn. It takes the sign
    // of step, so arcs in the negative direction need no separate case.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto point = [&](double t) {
        return QPointF(cx + rx * std::cos(t) * c - ry * std::sin(t) * s,
                       cy + rx * std::cos(t) * s + ry * std::sin(t) * c);
    };
    const auto derivative = [&](double t)
    { return QPointF(-rx * std::sin(t) * c - ry * std::cos(t) * s, -rx * std::sin(t) * s + ry * std::cos(t) * c); };
    double t = theta1;
    for (int i = 0; i < segments; ++i)
    {
        const double t2 = t + step;
        // The last segment ends on the given point itself, so rounding leaves no gap before the
        // next command.
        path.cubicTo(point(t) + k * derivative(t), point(t2) - k * derivative(t2), i + 1 == segments ? to : point(t2));
        t = t2;
    }
}
} // namespace GraphSvgPath

bool ParseSvgPathData(const QString& text, QPainterPath& path)
{
    using namespace GraphSvgPath;
    path = QPainterPath();
    TPathReader reader(text);
    QPointF current, start, lastControl;
    QChar previous;
    bool first = true;
    while (!reader.AtEnd())
    {
        // A number needs a command to repeat, and there is none at the start or after Z. The comma
        // expression used for each failure empties the half-built path and then returns false.
        if (reader.NextIsNumber() && (previous.isNull() || previous.toUpper() == u'Z'))
            return path = QPainterPath(), false;
        // Numbers without a letter repeat the previous command in the same case: "L 1 1 2 2" draws
        // two lines.
        const QChar command = reader.NextIsNumber() ? previous : reader.Command();
        const QChar upper = command.toUpper();
        const bool relative = command.isLower();
        if (first && upper != u'M')
            return path = QPainterPath(), false;
        first = false;
        const QPointF base = relative ? current : QPointF();
        double v[7];
        const auto read = [&reader, &v](int count)
        {
            for (int i = 0; i < count; ++i)
                if (!reader.Number(v[i]))
                    return false;
            return true;
        };
        QPointF control = current;
        switch (upper.unicode())
        {
        case u'M':
            if (!read(2))
                return path = QPainterPath(), false;
            current = base + QPointF(v[0], v[1]);
            start = current;
            path.moveTo(current);
            // Further pairs after a move are lines.
            previous = relative ? u'l' : u'L';
            lastControl = current;
            // Skips the end of the loop, which would set previous back to the move command.
            continue;
        case u'L':
            if (!read(2))
                return path = QPainterPath(), false;
            current = base + QPointF(v[0], v[1]);
            path.lineTo(current);
            break;
        case u'H':
            if (!read(1))
                return path = QPainterPath(), false;
            current.setX((relative ? current.x() : 0) + v[0]);
            path.lineTo(current);
            break;
        case u'V':
            if (!read(1))
                return path = QPainterPath(), false;
            current.setY((relative ? current.y() : 0) + v[0]);
            path.lineTo(current);
            break;
        case u'C':
            if (!read(6))
                return path = QPainterPath(), false;
            control = base + QPointF(v[2], v[3]);
            current = base + QPointF(v[4], v[5]);
            path.cubicTo(base + QPointF(v[0], v[1]), control, current);
            break;
        case u'S':
        {
            if (!read(4))
                return path = QPainterPath(), false;
            const bool smooth = previous.toUpper() == u'C' || previous.toUpper() == u'S';
            // The first control point mirrors the last one about the current point: at (10,0) with
            // the last control at (8,3) it is (12,-3). After any other command it is the current
            // point.
            const QPointF c1 = smooth ? 2 * current - lastControl : current;
            control = base + QPointF(v[0], v[1]);
            current = base + QPointF(v[2], v[3]);
            path.cubicTo(c1, control, current);
            break;
        }
        case u'Q':
            if (!read(4))
                return path = QPainterPath(), false;
            control = base + QPointF(v[0], v[1]);
            current = base + QPointF(v[2], v[3]);
            path.quadTo(control, current);
            break;
        case u'T':
        {
            if (!read(2))
                return path = QPainterPath(), false;
            const bool smooth = previous.toUpper() == u'Q' || previous.toUpper() == u'T';
            // The mirrored point is kept as the control point as well, so a chain of T commands
            // goes on mirroring.
            control = smooth ? 2 * current - lastControl : current;
            current = base + QPointF(v[0], v[1]);
            path.quadTo(control, current);
            break;
        }
        case u'A':
        {
            bool large = false, sweep = false;
            // The flags are read by Flag and not as numbers, so v[3] and v[4] stay unset.
            if (!reader.Number(v[0]) || !reader.Number(v[1]) || !reader.Number(v[2]) || !reader.Flag(large) ||
                !reader.Flag(sweep) || !reader.Number(v[5]) || !reader.Number(v[6]))
                return path = QPainterPath(), false;
            const QPointF to = base + QPointF(v[5], v[6]);
            ArcTo(path, current, v[0], v[1], v[2], large, sweep, to);
            current = to;
            control = current;
            break;
        }
        case u'Z':
            path.closeSubpath();
            // Closing returns to the start of the subpath, from where a following relative command
            // is measured.
            current = start;
            control = current;
            break;
        default:
            return path = QPainterPath(), false;
        }
        lastControl = control;
        previous = command;
    }
    // Text with nothing but separators also gets here and yields an empty path with true.
    return true;
}
