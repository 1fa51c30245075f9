/*
 * Scans C++ sources for the texts a program translates and compares them with the keys of a
 * language file. Each source becomes a flat token list. Passes over all the lists then learn which
 * functions hand a text parameter on to a translating call, and the string literals are gathered
 * only once a pass learns nothing new, since earlier the texts given to a wrapper not yet known
 * would be lost. The comparison works in both directions, and the description prints its
 * differences in the file's own notation. Everything rests on token patterns: no type is resolved
 * and no macro expanded.
 */
#include "LangKeys.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

#include <vector>

#include "LangChanger.Core.h"

namespace LangKeys
{
namespace
{
enum class TTokenKind
{
    tkIdent, // an identifier, qualified names joined ("TLangChanger::T")
    tkString,
    tkPunct
};

// Text holds a string's content without its quotes, and Line is the line where the token's first
// part began. A qualified name or a run of adjacent literals that grows into one token keeps that
// first line.
struct TToken
{
    TTokenKind Kind;
    QString Text;
    int Line;
};

// Digits pass as well, so a number such as 42 becomes a tkIdent token like any word.
bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Undoes the escapes of an ordinary string literal's body.
QString DecodeEscapes(const QString& body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i)
    {
        const QChar c = body[i];
        if (c != u'\\' || i + 1 >= body.size())
        {
            out += c;
            continue;
        }
        const QChar e = body[++i];
        switch (e.unicode())
        {
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '0':
            out += QChar(0);
            break;
        case 'u':
        case 'U':
        case 'x':
        {
            const int digits = e == u'u' ? 4 : e == u'U' ? 8 : 2;
            bool ok = false;
            const uint code = body.mid(i + 1, digits).toUInt(&ok, 16);
            if (ok)
            {
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                i += digits;
            }
            break;
        }
        default:
            out += e;
            break; // \" \\ \' \?
        }
    }
    return out;
}

// Turns source text into tokens and drops comments, white space and character literals. Every
// branch must move i forward, or the loop would not end. A branch that jumps over a stretch which
// may hold line breaks has to count them itself, because the places reported later are taken from
// line.
std::vector<TToken> Tokenize(const QString& s)
{
    std::vector<TToken> tokens;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto countLines = [&](qsizetype from, qsizetype to)
    {
        for (qsizetype k = from; k < to && k < n; ++k)
            if (s[k] == u'\n')
                ++line;
    };
    while (i < n)
    {
        const QChar c = s[i];
        if (c == u'/' && i + 1 < n && s[i + 1] == u'/')
        {
            // Stops on the line break without taking it, so that the branch for line breaks counts
            // it.
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*')
        {
            const qsizetype end = s.indexOf(u"*/", i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            countLines(i, stop);
            i = stop;
            continue;
        }
        if (c == u'\n')
        {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace())
        {
            ++i;
            continue;
        }
        if (c == u'\'')
        {
            // A character literal ('"' must not open a string).
            ++i;
            while (i < n && s[i] != u'\'' && s[i] != u'\n')
                i += s[i] == u'\\' ? 2 : 1;
            ++i;
            continue;
        }
        if (IsIdentChar(c))
        {
            qsizetype j = i;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            const QString word = s.mid(i, j - i);
            // A string prefix: u"", u8"", L"", U"", R"(...)", u8R"(...)".
            if (j < n && s[j] == u'"' && (word == u"u" || word == u"u8" || word == u"L" || word == u"U"))
            {
                // Only the prefix is skipped. The next round starts on the quote and reads an
                // ordinary string; a token for the prefix would stand between adjacent literals
                // such as u"a" u"b" and keep them from being joined.
                i = j;
                continue;
            }
            if (j + 1 < n && s[j] == u'"' && word.endsWith(u'R') && word.size() <= 3)
            {
                // For R"js(x)js" the characters between the quote and the parenthesis are "js", so
                // the literal ends at the first )js" and its body is x. The body is taken as
                // written, since escapes have no meaning in a raw string.
                const qsizetype open = s.indexOf(u'(', j);
                const QString delimiter = u')' + s.mid(j + 1, open - j - 1) + u'"';
                const qsizetype close = s.indexOf(delimiter, open);
                const qsizetype stop = close < 0 ? n : close + delimiter.size();
                tokens.push_back({TTokenKind::tkString, s.mid(open + 1, close - open - 1), line});
                countLines(i, stop);
                i = stop;
                continue;
            }
            // Qualified names and "a::b" become one identifier.
            if (!tokens.empty() && tokens.back().Kind == TTokenKind::tkIdent && tokens.back().Text.endsWith(u"::"))
                tokens.back().Text += word;
            else
                tokens.push_back({TTokenKind::tkIdent, word, line});
            i = j;
            continue;
        }
        if (c == u':' && i + 1 < n && s[i + 1] == u':')
        {
            // "TLangChanger", "::" and "T" arrive one after another: the first is pushed, the
            // second is appended here, and the word branch appends the third because the token now
            // ends in "::". Calls can then be compared by one token's text.
            if (!tokens.empty() && tokens.back().Kind == TTokenKind::tkIdent)
                tokens.back().Text += u"::";
            else
                tokens.push_back({TTokenKind::tkIdent, QStringLiteral("::"), line});
            i += 2;
            continue;
        }
        if (c == u'"')
        {
            qsizetype j = i + 1;
            // A backslash takes the character after it along, so an escaped quote does not end the
            // literal.
            while (j < n && s[j] != u'"' && s[j] != u'\n')
                j += s[j] == u'\\' ? 2 : 1;
            const QString text = DecodeEscapes(s.mid(i + 1, j - i - 1));
            // Adjacent literals are one string.
            if (!tokens.empty() && tokens.back().Kind == TTokenKind::tkString)
                tokens.back().Text += text;
            else
                tokens.push_back({TTokenKind::tkString, text, line});
            i = j + 1;
            continue;
        }
        tokens.push_back({TTokenKind::tkPunct, QString(c), line});
        ++i;
    }
    return tokens;
}

QString LastSegment(const QString& name)
{
    const qsizetype at = name.lastIndexOf(u"::");
    return at < 0 ? name : name.mid(at + 2);
}

// The index of the ")" that closes the "(" at open, or the end.
size_t MatchingClose(const std::vector<TToken>& tokens, size_t open)
{
    // One depth serves all three kinds of bracket, which is enough for source that compiles, where
    // they nest properly. Without a closing bracket the result is tokens.size(), so a caller that
    // goes on from there must check its index before reading a token.
    int depth = 0;
    for (size_t k = open; k < tokens.size(); ++k)
    {
        if (tokens[k].Kind != TTokenKind::tkPunct)
            continue;
        if (tokens[k].Text == u"(" || tokens[k].Text == u"{" || tokens[k].Text == u"[")
            ++depth;
        else if (tokens[k].Text == u")" || tokens[k].Text == u"}" || tokens[k].Text == u"]")
            if (--depth == 0)
                return k;
    }
    return tokens.size();
}

// The top-level arguments of the call whose "(" is at open, as token ranges [first, last).
std::vector<std::pair<size_t, size_t>> Arguments(const std::vector<TToken>& tokens, size_t open)
{
    // With the tokens of "T(a, g(b, c))" numbered from 0, open is 1 and the ranges are [2, 3) and
    // [4, 10): the comma inside g stands at depth 1 and does not split. An empty pair of
    // parentheses gives no range at all. The position in this list is the argument's index, which
    // is matched with the parameter indexes in TTranslatingCalls.
    std::vector<std::pair<size_t, size_t>> arguments;
    const size_t close = MatchingClose(tokens, open);
    int depth = 0;
    size_t start = open + 1;
    for (size_t k = open + 1; k < close; ++k)
    {
        const TToken& token = tokens[k];
        if (token.Kind != TTokenKind::tkPunct)
            continue;
        if (token.Text == u"(" || token.Text == u"{" || token.Text == u"[")
            ++depth;
        else if (token.Text == u")" || token.Text == u"}" || token.Text == u"]")
            --depth;
        else if (token.Text == u"," && depth == 0)
        {
            arguments.emplace_back(start, k);
            start = k + 1;
        }
    }
    if (start < close)
        arguments.emplace_back(start, close);
    return arguments;
}

// Calls whose string literals are texts translated later: the translator, its unit-level shortcut and the table
// marker. Every function that hands one of its text parameters on to a translating call joins them (see
// InferTranslatingCalls).
const QSet<QString>& BaseTranslatingCalls()
{
    // These are compared with the whole joined name, so a bare "T" does not match here, whereas
    // inferred functions are looked up by their last segment.
    static const QSet<QString> names{QStringLiteral("TLangChanger::T"), QStringLiteral("TranslateText"),
                                     QStringLiteral("LANG_TEXT")};
    return names;
}

// One such word anywhere in a parameter makes it a text, so a list of const char* counts as well
// as a single QString.
bool IsTextType(const QString& word)
{
    return word == u"char" || word == u"QString" || word == u"QLatin1String" || word == u"QStringView" ||
           word == u"char16_t";
}

void AddMessage(TSourceTexts& texts, const QString& text, const QString& place)
{
    if (text.trimmed().isEmpty())
        return;
    // The first place a text was met is kept. The files are scanned in sorted order, so that is
    // the first use in that order.
    if (!texts.Messages.contains(text))
        texts.Messages.insert(text, place);
}

// The class whose constructor body contains the token at index, from the nearest "TXxx::TXxx(" before it.
QString EnclosingConstructorClass(const std::vector<TToken>& tokens, size_t index)
{
    // Walks back from the token before index and takes the nearest match without following braces,
    // so a call inside a lambda in the constructor finds the class too. Exactly two equal parts
    // are asked for: "TFoo::TFoo" matches, "TFoo::Show" does not.
    for (size_t k = index; k-- > 0;)
    {
        const TToken& token = tokens[k];
        if (token.Kind != TTokenKind::tkIdent || !token.Text.contains(u"::"))
            continue;
        const QStringList parts = token.Text.split(QStringLiteral("::"));
        if (parts.size() == 2 && parts[0] == parts[1] && k + 1 < tokens.size() && tokens[k + 1].Text == u"(")
            return parts[0];
    }
    return {};
}
} // namespace

namespace
{
using TTokens = std::vector<TToken>;
// Function name (last segment) -> the indexes of its parameters that are translated texts.
using TTranslatingCalls = QHash<QString, QSet<int>>;

// Whether the call at index (an identifier followed by "(") translates its arguments, and which ones
// (an empty set: every argument).
bool IsTranslatingCall(const TTokens& tokens, size_t index, const TTranslatingCalls& inferred, QSet<int>& which)
{
    const QString& name = tokens[index].Text;
    if (BaseTranslatingCalls().contains(name))
    {
        which.clear();
        return true;
    }
    // A text kept as its English template: the first argument.
    if (name == u"TLangText")
    {
        which = {0};
        return true;
    }
    // The set is copied into which, so the caller may add to inferred while it still works with
    // the answer.
    const auto it = inferred.constFind(LastSegment(name));
    if (it == inferred.cend())
        return false;
    which = it.value();
    return true;
}

// One pass over a file: a function definition whose text parameter appears as a plain argument of a
// translating call is itself translating for that parameter. Returns whether anything was added.
bool InferFromFile(const TTokens& tokens, TTranslatingCalls& inferred)
{
    bool added = false;
    for (size_t k = 0; k + 1 < tokens.size(); ++k)
    {
        if (tokens[k].Kind != TTokenKind::tkIdent)
            continue;
        // "Name(parameters) {" or a lambda "Name = [captures](parameters) {".
        size_t open = k + 1;
        // For a lambda the parameters start after the bracket that closes its captures.
        if (tokens[open].Text == u"=" && open + 1 < tokens.size() && tokens[open + 1].Text == u"[")
            open = MatchingClose(tokens, open + 1) + 1;
        if (open >= tokens.size() || tokens[open].Text != u"(")
            continue;
        const auto parameters = Arguments(tokens, open);
        size_t body = MatchingClose(tokens, open) + 1;
        while (body < tokens.size() && tokens[body].Kind == TTokenKind::tkIdent &&
               (tokens[body].Text == u"const" || tokens[body].Text == u"override" || tokens[body].Text == u"noexcept"))
            ++body;
        // A constructor's initializers, "Base(...), FMember{...}", stand between its parameters and its body.
        if (body < tokens.size() && tokens[body].Text == u":")
        {
            // Steps over one initializer at a time: name, bracketed value, then a comma if another
            // follows. In ": Base(parent), FCount{0} {" it stops on the last brace, which opens
            // the body; taking the first brace instead would mistake FCount's value for the body.
            size_t next = body + 1;
            while (next + 1 < tokens.size() && tokens[next].Kind == TTokenKind::tkIdent &&
                   (tokens[next + 1].Text == u"(" || tokens[next + 1].Text == u"{"))
            {
                next = MatchingClose(tokens, next + 1) + 1;
                if (next >= tokens.size() || tokens[next].Text != u",")
                    break;
                ++next;
            }
            body = next;
        }
        if (body >= tokens.size() || tokens[body].Text != u"{")
            continue;
        QStringList names;  // the parameters' names
        QList<bool> isText; // of a text type; the others count when a member of theirs is translated
        QList<int> aliasOf; // the parameter a name stands for
        for (const auto& [first, last] : parameters)
        {
            QStringList identifiers;
            bool text = false;
            // Stops at "=", so that words of a default value are not taken for the parameter's
            // name.
            for (size_t a = first; a < last && tokens[a].Text != u"="; ++a)
                if (tokens[a].Kind == TTokenKind::tkIdent)
                {
                    identifiers.append(tokens[a].Text);
                    text = text || IsTextType(tokens[a].Text);
                }
            // A name needs a type before it. An unnamed parameter gets an empty entry, which keeps
            // the later indexes right and matches no token. In the same way the condition in "if
            // (ready) {" looks like a parameter but can never count as one.
            names.append(identifiers.size() >= 2 ? identifiers.last() : QString());
            isText.append(text);
            aliasOf.append(int(aliasOf.size()));
        }
        if (names.isEmpty())
            continue;
        const QString function = LastSegment(tokens[k].Text);
        const size_t bodyEnd = MatchingClose(tokens, body);
        // "for (const char* item : parameter)": the loop variable stands for the parameter's elements.
        for (size_t b = body; b + 1 < bodyEnd; ++b)
        {
            if (tokens[b].Text != u"for" || tokens[b + 1].Text != u"(")
                continue;
            const size_t close = MatchingClose(tokens, b + 1);
            // Only a loop over a single name qualifies: the colon must be followed by one token
            // and the closing parenthesis. The loop variable counts as a text whatever the
            // parameter's type is, so the elements of a QStringList are followed although the list
            // itself is not a text type.
            for (size_t c = b + 3; c + 1 < close; ++c)
                if (tokens[c].Text == u":" && tokens[c - 1].Kind == TTokenKind::tkIdent && c + 2 == close)
                {
                    const int parameter = int(names.indexOf(tokens[c + 1].Text));
                    if (parameter >= 0)
                    {
                        names.append(tokens[c - 1].Text);
                        isText.append(true);
                        aliasOf.append(parameter);
                    }
                }
        }
        for (size_t b = body; b + 1 < bodyEnd; ++b)
        {
            QSet<int> which;
            if (tokens[b].Kind != TTokenKind::tkIdent || tokens[b + 1].Text != u"(" ||
                !IsTranslatingCall(tokens, b, inferred, which))
                continue;
            const auto arguments = Arguments(tokens, b + 1);
            for (int argument = 0; argument < int(arguments.size()); ++argument)
            {
                if (!which.isEmpty() && !which.contains(argument))
                    continue;
                for (size_t a = arguments[argument].first; a < arguments[argument].second; ++a)
                {
                    // A text parameter itself (not a call or element of it), or a member of a record of texts.
                    if (tokens[a].Kind != TTokenKind::tkIdent || a + 1 >= tokens.size())
                        continue;
                    const int name = int(names.indexOf(tokens[a].Text));
                    if (name < 0)
                        continue;
                    const int parameter = aliasOf[name];
                    const QString& next = tokens[a + 1].Text;
                    // "T(text)" uses the parameter itself, while "T(text.trimmed())" or
                    // "T(text[0])" translates something made from it and does not count. For a
                    // parameter that is no text it is the reverse: "T(row.Caption)" counts because
                    // a member is read, "T(row)" does not.
                    const bool used = isText[name] ? !QStringView(u".([-").contains(next) : next == u".";
                    // Testing used first matters: inferred[function] creates a missing entry, and
                    // an empty set would mean that every argument is translated. Here a new entry
                    // gets its index at once.
                    if (used && !inferred[function].contains(parameter))
                    {
                        inferred[function].insert(parameter);
                        added = true;
                    }
                }
            }
        }
    }
    return added;
}

void CollectFromTokens(const TTokens& tokens, const QString& fileName, const TTranslatingCalls& inferred,
                       TSourceTexts& texts)
{
    for (size_t k = 0; k + 1 < tokens.size(); ++k)
    {
        const TToken& token = tokens[k];
        if (token.Kind != TTokenKind::tkIdent || tokens[k + 1].Text != u"(")
            continue;
        const QString name = LastSegment(token.Text);
        const QString place = fileName + u':' + QString::number(token.Line);
        // A list of column captions is translated caption by caption.
        const bool commaList = token.Text == u"WTSColumnCaptions::Translated";
        QSet<int> which;
        if (commaList || IsTranslatingCall(tokens, k, inferred, which))
        {
            // Every literal inside a translated argument is taken, however deep it stands, so both
            // texts of "ok ? "Yes" : "No"" are found. A caption list "Name,Size" gives two
            // messages. Calls nested in the arguments are visited again by the outer loop, which
            // does no harm because a text is recorded once.
            const auto arguments = Arguments(tokens, k + 1);
            for (int argument = 0; argument < int(arguments.size()); ++argument)
                if (which.isEmpty() || which.contains(argument))
                    for (size_t a = arguments[argument].first; a < arguments[argument].second; ++a)
                        if (tokens[a].Kind == TTokenKind::tkString)
                            for (const QString& text :
                                 commaList ? tokens[a].Text.split(u',') : QStringList{tokens[a].Text})
                                AddMessage(texts, text, place);
            continue;
        }
        // A named widget with a plain caption: XxxNamed(new QWidgetClass(QStringLiteral("text"), parent), "name").
        if (name.endsWith(u"Named") && name.size() > 5)
        {
            const auto arguments = Arguments(tokens, k + 1);
            if (arguments.size() != 2)
                continue;
            const auto [first, last] = arguments[0];
            const auto [nameFirst, nameLast] = arguments[1];
            if (nameLast - nameFirst != 1 || tokens[nameFirst].Kind != TTokenKind::tkString)
                continue;
            // Six tokens are the least that the pattern needs, and the checks below rely on that
            // when they read up to first + 5. QLineEdit is left out because the string its
            // constructor takes is the field's content, not a caption.
            if (last - first < 6 || tokens[first].Text != u"new" || tokens[first + 1].Text == u"QLineEdit")
                continue;
            // new QClass ( QStringLiteral ( "text" ) ...
            if (tokens[first + 2].Text != u"(" || tokens[first + 3].Text != u"QStringLiteral" ||
                tokens[first + 5].Kind != TTokenKind::tkString)
                continue;
            const QString className = EnclosingConstructorClass(tokens, k);
            if (className.isEmpty())
                continue;
            const QString key = StripClassPrefix(className) + u'.' + tokens[nameFirst].Text + u".Caption";
            texts.FormTexts.insert(key, tokens[first + 5].Text);
        }
    }
}

void CollectFromFiles(const QList<QPair<QString, TTokens>>& files, TSourceTexts& texts)
{
    // Runs to a fixed point, since a wrapper may call another wrapper that is defined in a later
    // file. If Outer in the first file calls Inner in the second, and Inner translates, the first
    // pass learns Inner, the second Outer, and the third adds nothing and ends the loop. It must
    // end, because indexes are only ever added and the definitions hold a limited number of them.
    TTranslatingCalls inferred;
    bool added = true;
    while (added)
    {
        added = false;
        // The call stands before "||" so that each file is searched even when an earlier one has
        // already added something.
        for (const auto& file : files)
            added = InferFromFile(file.second, inferred) || added;
    }
    for (const auto& file : files)
        CollectFromTokens(file.second, file.first, inferred, texts);
}
} // namespace

void CollectFromSource(const QString& content, const QString& fileName, TSourceTexts& texts)
{
    // Wrappers are inferred from this content alone; one defined elsewhere is not recognised.
    CollectFromFiles({{fileName, Tokenize(content)}}, texts);
}

TSourceTexts CollectSourceTexts(const QString& sourceDir)
{
    TSourceTexts texts;
    QStringList files;
    QDirIterator it(sourceDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // The directory iterator promises no order, and the place kept for a text depends on which
    // file comes first.
    files.sort();
    const QDir base(sourceDir);
    QList<QPair<QString, TTokens>> tokenized;
    for (const QString& path : files)
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            tokenized.append({base.relativeFilePath(path), Tokenize(QString::fromUtf8(file.readAll()))});
    }
    CollectFromFiles(tokenized, texts);
    return texts;
}

bool TComparison::IsComplete() const
{
    // Left-over entries count as much as missing ones.
    return MissingMessages.isEmpty() && UnusedMessages.isEmpty() && MissingForms.isEmpty() && UnusedForms.isEmpty();
}

TComparison CompareLanguageFile(const TSourceTexts& texts, const QString& languageFile)
{
    const TLngIniFile ini = TLngIniFile::LoadFromFile(languageFile);
    QSet<QString> messages;
    // Keys are unescaped before the comparison, because the gathered texts are in plain form. Only
    // keys are compared, the translations are not looked at.
    for (const TLngIniFile::TEntry& entry : ini.Entries(QStringLiteral("Messages")))
        messages.insert(UnescapeLangKey(entry.Key));
    QSet<QString> forms;
    for (const TLngIniFile::TEntry& entry : ini.Entries(QStringLiteral("Translations")))
        forms.insert(UnescapeLangKey(entry.Key));

    TComparison result;
    for (auto it = texts.Messages.cbegin(); it != texts.Messages.cend(); ++it)
        if (!messages.contains(it.key()))
            result.MissingMessages.append(it.key());
    for (const QString& key : messages)
        if (!texts.Messages.contains(key))
            result.UnusedMessages.append(key);
    for (auto it = texts.FormTexts.cbegin(); it != texts.FormTexts.cend(); ++it)
        if (!forms.contains(it.key()))
            result.MissingForms.append(it.key());
    for (const QString& key : forms)
        if (!texts.FormTexts.contains(key))
            result.UnusedForms.append(key);
    // These two lists were filled from hash sets, whose order may differ from run to run.
    result.UnusedMessages.sort();
    result.UnusedForms.sort();
    return result;
}

namespace
{
// A key as the file must write it: "[" at the start and every "=" escaped, line breaks as "{ENTER}".
QString EscapeKey(QString key)
{
    // A bare "=" would end the key and a leading "[" would look like a section header, so "[a=b"
    // becomes "{LB}a{EQ}b" before the value escapes are applied.
    key.replace(u'=', QStringLiteral("{EQ}"));
    if (key.startsWith(u'['))
        key.replace(0, 1, QStringLiteral("{LB}"));
    return EscapeLangValue(key);
}
} // namespace

QString Describe(const TSourceTexts& texts, const TComparison& comparison)
{
    QString out;
    if (!comparison.MissingMessages.isEmpty())
    {
        out += QStringLiteral("; Missing in [Messages] (first use in the comment above each):\n");
        // The place goes on a comment line of its own and the key is followed by an empty value,
        // ready to be filled in.
        for (const QString& key : comparison.MissingMessages)
            out += u"; " + texts.Messages.value(key) + u'\n' + EscapeKey(key) + u"=\n";
    }
    if (!comparison.MissingForms.isEmpty())
    {
        out += QStringLiteral("; Missing in [Translations] (the English text after the '='):\n");
        for (const QString& key : comparison.MissingForms)
            out += key + u'=' + EscapeLangValue(texts.FormTexts.value(key)) + u'\n';
    }
    if (!comparison.UnusedMessages.isEmpty())
    {
        out += QStringLiteral("; Unused in [Messages]:\n");
        for (const QString& key : comparison.UnusedMessages)
            out += EscapeKey(key) + u'\n';
    }
    if (!comparison.UnusedForms.isEmpty())
    {
        out += QStringLiteral("; Unused in [Translations]:\n");
        for (const QString& key : comparison.UnusedForms)
            out += key + u'\n';
    }
    return out;
}
} // namespace LangKeys
