// One log entry and the severity levels every log writer and viewer shares.
#pragma once

#include "Common.DateTime.h"
#include "Common.JsonWriter.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

enum class TLogLevel
{
    llDebug,
    llInfo,
    llWarning,
    llError,
    llFatal
};

constexpr int LogLevelCount = 5;

// "DEBUG" ... "FATAL"; "UNKNOWN" for an ordinal outside the enumeration.
QString LogLevelName(int ordinal);
inline QString LogLevelName(TLogLevel level)
{
    return LogLevelName(static_cast<int>(level));
}
// 0..4 give that level; anything else gives llDebug.
TLogLevel LogLevelFromInt(int value);

using TLogDataPair = QPair<QString, QString>;
using TLogData = QList<TLogDataPair>;

class TLogRecord;
using TLogRecordArray = std::vector<const TLogRecord*>; // a batch; the caller keeps ownership

class TLogRecord
{
public:
    TLogRecord() = default;
    TLogRecord(TLogLevel level, QString category, QString message); // stamped with Now()
    TLogRecord(TDateTime timestamp, TLogLevel level, QString category, QString message);
    TLogRecord(const TLogRecord& other) = default;
    TLogRecord& operator=(const TLogRecord& other) = default;
    virtual ~TLogRecord() = default;

    std::unique_ptr<TLogRecord> Clone() const { return std::make_unique<TLogRecord>(*this); }
    static std::vector<std::unique_ptr<TLogRecord>> CloneArray(const TLogRecordArray& records);

    TDateTime Timestamp() const { return FTimestamp; }
    void SetTimestamp(TDateTime value) { FTimestamp = value; }
    TLogLevel Level() const { return FLevel; }
    void SetLevel(TLogLevel value) { FLevel = value; }
    const QString& Category() const { return FCategory; }
    void SetCategory(const QString& value) { FCategory = value; }
    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& value) { FMessage = value; }
    const TLogData& Data() const { return FData; }
    void SetData(const TLogData& value) { FData = value; }

    void AddData(const QString& key, const QString& value);
    void SetData(const QString& key, const QString& value); // replaces the first pair with that key (ASCII case)
    QString GetData(const QString& key) const;
    bool HasData(const QString& key) const;
    void ClearData() { FData.clear(); }

    QString TimestampToString() const;
    QString ToString() const;
    static QString CSVHeader();
    QString ToCSV() const;
    TJsonValue ToJSON() const;
    QString ToJSONString() const;

private:
    TDateTime FTimestamp = 0;
    TLogLevel FLevel = TLogLevel::llDebug;
    QString FCategory;
    QString FMessage;
    TLogData FData;
};
