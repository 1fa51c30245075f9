// Reads a JSON text of any size a piece at a time, without building the whole document: it walks the members of
// an object or the elements of an array and hands each value on as its own JSON text, which a JSON parser
// (QJsonDocument) then reads whole. Finding a value's end looks only at what decides it (strings with their
// escapes, the nesting of brackets, the white space and commas between values); everything else is the parser's
// to check, so a text is read as it would be read whole: a text the parser refuses is refused here too, by the
// parser of the piece that holds the fault or by the reader of the pieces. Work time and memory grow with the
// text; a checkpoint runs every so many bytes, so a long read can be cancelled.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace JsonSpans
{
// JSON's white space: blank, tab, line feed, carriage return.
qsizetype SkipSpace(QByteArrayView text, qsizetype pos);
// The end of the value that starts at pos, or -1 when no whole value starts there.
qsizetype ValueEnd(QByteArrayView text, qsizetype pos, const std::function<void()>& checkpoint = {});
// A JSON value's text read by QJsonDocument; false (and the parser's message) when it refuses it.
bool ParseValue(QByteArrayView valueText, QJsonValue& value, QString* error = nullptr);
} // namespace JsonSpans

// The members of an object or the elements of an array, one by one.
class TJsonContainerReader
{
public:
    // text[pos], after white space, should open an object or an array; Ok() says whether it does.
    TJsonContainerReader(QByteArrayView text, qsizetype pos, std::function<void()> checkpoint = {});

    bool Ok() const { return FError.isEmpty(); }
    bool IsObject() const { return FObject; }
    // Moves to the next member or element; false at the closing bracket or on a fault (Ok() then says false).
    bool Next();
    // The member's name (objects only) and the value's text.
    const QString& Key() const { return FKey; }
    QByteArrayView Value() const { return FText.sliced(FValueStart, FValueEnd - FValueStart); }
    qsizetype ValueStart() const { return FValueStart; }
    // Just after the closing bracket, once Next returned false with Ok().
    qsizetype End() const { return FPos; }
    // Why the text is no JSON, in the parser's words where it can; empty while Ok().
    const QString& Error() const { return FError; }

private:
    bool Fail(const QString& error);

    QByteArrayView FText;
    std::function<void()> FCheckpoint;
    qsizetype FPos = 0;
    bool FObject = false;
    bool FFirst = true;
    bool FDone = false;
    QString FKey;
    qsizetype FValueStart = 0;
    qsizetype FValueEnd = 0;
    QString FError;
};
