// The common frame of the computer-list file formats: argument checks, logging, the one exception
// family every failure ends in, and the tree and credential operations the formats share.
#pragma once

#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Exceptions.h"
#include "ComputerList.Serializers.Factory.h"

#include <QByteArray>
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

    // Checks the arguments, creates the file's folder chain, logs and runs DoSave. Every failure of
    // DoSave arrives as an ESerializerException with the file and the operation "Save".
    void SaveToFile(const TComputerList* list, const QString& fileName, bool supportsAltCreds) final;
    // Checks the arguments and that the file exists, logs and runs DoLoad into a list of its own; only
    // when DoLoad succeeds and every loaded text is storable (CheckStorableText) and no group nests
    // deeper than MaxGroupDepth are its items (and the root's credentials, when the file has them)
    // moved into the given list, so a failed load leaves the list as it was and every list that
    // loads saves into a file that loads again.
    void LoadFromFile(TComputerList* list, const QString& fileName, bool supportsAltCreds) final;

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

    // Whole-file access; failures throw with the system's message.
    static QByteArray ReadFileBytes(const QString& fileName);
    // Replaces the file only once all bytes are written, so a failed save keeps the old file.
    static void WriteFileBytes(const QString& fileName, const QByteArray& bytes);
    // By the byte-order mark: UTF-8, UTF-16 LE or UTF-16 BE; UTF-8 without one. Only that first mark
    // is dropped: a second one stays in the text (and fails CheckStorableText where it lands).
    static QString DecodeText(const QByteArray& bytes);
    // The UTF-8 byte-order mark followed by the text in UTF-8.
    static QByteArray EncodeUtf8WithBom(const QString& text);

private:
    // The checks of LoadFromFile on the loaded tree, without recursion.
    static void CheckLoadedTree(const TComputerList& list);
    void RunGuarded(const QString& operation, const QString& fileName, const std::function<void()>& action) const;
};
