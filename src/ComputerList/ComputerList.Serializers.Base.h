// The common frame of the computer-list file formats: argument checks, logging, the one exception
// family every failure ends in, and the tree and credential operations the formats share.
#pragma once

#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Exceptions.h"
#include "ComputerList.Serializers.Factory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TComputerListSerializerBase : public TSerializer<IComputerListSerializer>
{
public:
    // Groups nest at most this deep in a list that loads; the readers refuse deeper files before
    // they recurse into them, so no file can exhaust the stack.
    static constexpr int32_t MaxGroupDepth = 256;

    // Throws ESerializerInvalidDataException when the text holds a character that not every list
    // format can store and read back: a control character other than tab, line feed and carriage
    // return, a lone surrogate, U+FFFE, U+FFFF or a byte-order mark (U+FEFF). These are the
    // characters XML refuses, plus the mark, which a text file loses at its start. field names the
    // value in the message ("name", "notes", ...), itemName the item it belongs to.
    static void CheckStorableText(const QString& text, const QString& field, const QString& itemName);
    // The UTF-16 text after a byte-order mark as it stands, unit by unit: nothing is checked or replaced (a
    // lone surrogate stays), and an odd last byte is left out; the readers tell what is damaged.
    static QString Utf16Text(QByteArrayView body, bool bigEndian);

    // Checks the arguments, creates the file's folder chain, logs and runs DoSave. Every failure of
    // DoSave arrives as an ESerializerException with the file and the operation "Save".
    void SaveToFile(const TComputerList* list, const QString& fileName, bool supportsAltCreds) final;
    // Checks the arguments and that the file exists, logs and runs DoLoad into a list of its own; only
    // when DoLoad succeeds and every loaded text is storable (CheckStorableText) and no group nests
    // deeper than MaxGroupDepth are its items (and the root's credentials, when the file has them)
    // moved into the given list, so a failed load leaves the list as it was and every list that
    // loads saves into a file that loads again.
    // A file larger than the watch's MaxFileBytes is refused before it is read, one with more than its
    // MaxItems entries (kept ones: see CountKeptItems) as soon as the reader knows it (ESerializerLimitException); a
    // cancel of its token stops the load within a moment with EOperationCancelledException, as it is (logged as a
    // cancel, not as an error).
    void LoadFromFile(TComputerList* list, const QString& fileName, bool supportsAltCreds) final;
    void SetLoadWatch(TListLoadWatch watch) final { FWatch = std::move(watch); }
    TListLoadDamage LoadDamage() const final { return FDamage; }

protected:
    virtual QString GetLogCategory() const;
    // Writes the whole file in one step.
    virtual void DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds) = 0;
    // Reads the whole file and adds its items to the list.
    virtual void DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds) = 0;

    // size < 1: the line names the file; otherwise it gives the size.
    void LogSaveSuccess(const QString& fileName, int64_t size) const;
    void LogLoadSuccess(const QString& fileName, int64_t size) const;
    void LogSerializerError(const QString& operation, const QString& fileName, const QString& message) const;

    // Tree operations that tolerate an item of the wrong kind.
    static int32_t GetChildCount(const TComputerListItem* item);
    static TComputerListItem* GetChild(const TComputerListItem* item, int32_t index);
    // Attaches the item when parent is a group (result null). Otherwise the item is attached nowhere and
    // comes back, so that the caller can still read what the file holds below it, then drop it.
    static std::unique_ptr<TComputerListItem> AddChildTo(TComputerListItem* parent,
                                                         std::unique_ptr<TComputerListItem> item);
    // Every computer below the group, depth-first, children in order.
    static void CollectComputers(const TGroupObject& group, QList<TComputerObject*>& list);

    // Credentials on: every written item gets a connect-as field, whatever its mode.
    static bool ShouldWriteCredentials(const TComputerListItem* item, bool supportsAltCreds);
    // Only Specified items carry a user name and password.
    static bool HasSpecifiedCredentials(const TComputerListItem* item);
    static QString EncryptUserPassword(const QString& plain);
    static QString DecryptUserPassword(const QString& stored);
    // Nothing when credentials are off. Otherwise sets the mode and, for Specified, the user name and the
    // decrypted password. A password that cannot be decrypted (not ours, damaged) does not fail the load:
    // the item gets the mode Prompt with no user name and password, and a warning names it.
    void ApplyStoredCredentials(TComputerListItem& item, TUserConnectAs mode, const QString& userName,
                                const QString& storedPassword, bool supportsAltCreds) const;

    // The readers call these as they go. Items (computers and groups) the list will keep: one more than the
    // watch allows refuses the file. Only entries sure to be kept are counted, once each: not those below a
    // computer or in a part of the file that is skipped or replaced, so a reader counts an entry when it knows it
    // is kept (with the entries kept below it, when it learns that only at the end of an element). The reader is
    // at that byte of the file: progress is told in steps of the file's size, and a cancel stops the load there.
    // Both are cheap enough to call for every item.
    void CountKeptItems(int64_t count = 1);
    // Whether that many entries are within the limit. A reader that learns only later whether a part of the file
    // is kept keeps counting that part's entries past the limit but stops building them: kept, the part refuses
    // the file anyway; dropped, it never counted. So no file costs more than a few times the limit in items.
    bool WithinItemLimit(int64_t count) const { return count <= FWatch.MaxItems; }
    // With of > 0 the position is in a text of that size made from the file (decoded, re-encoded).
    void ReachedByte(int64_t position, int64_t of = 0);
    // A line the reader could not take because its text is damaged (plain text only).
    void NoteSkippedLine(int32_t line);

    // Whole-file access, in pieces that a cancel can stop between; failures throw with the system's message.
    QByteArray ReadFileBytes(const QString& fileName) const;
    // Replaces the file only once all bytes are written, so a failed save keeps the old file.
    static void WriteFileBytes(const QString& fileName, const QByteArray& bytes);
    // The UTF-8 byte-order mark followed by the text in UTF-8.
    static QByteArray EncodeUtf8WithBom(const QString& text);

private:
    // The checks of LoadFromFile on the loaded tree, without recursion.
    static void CheckLoadedTree(const TComputerList& list);
    void RunGuarded(const QString& operation, const QString& fileName, const std::function<void()>& action) const;
    void CheckCancelled() const;
    QString FileTooLarge(int64_t size) const;

    TListLoadWatch FWatch;
    TListLoadDamage FDamage;
    int64_t FFileSize = 0;
    int64_t FItemsCounted = 0;
    int64_t FNextProgressByte = 0;
};
