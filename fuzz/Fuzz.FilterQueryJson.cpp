// The filter query JSON of "options.ini" and of presets: read with and without a field catalogue, written back,
// and read again; the second reading must give the same text.
#include "Filter.Engine.h"
#include "WTS.Filter.Fields.User.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TUserFilterFieldsProvider users;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const IFilterFieldsProvider* fields :
         {static_cast<const IFilterFieldsProvider*>(nullptr), static_cast<const IFilterFieldsProvider*>(&users)})
    {
        TFilterQuery query = FilterQueryFromJSON(text, fields);
        const QString written = FilterQueryToJSON(query, fields);
        const TFilterQuery again = FilterQueryFromJSON(written, fields);
        if (FilterQueryToJSON(again, fields) != written)
            abort();
        query.PrepareForEvaluation();
        for (const TFilterCondition& c : query.Conditions)
        {
            (void)c.MatchesInteger(1536, 1024);
            (void)c.MatchesDouble(1.5, 1);
            (void)c.MatchesString(u"svchost.exe");
            (void)users.GetConditionDisplayText(c);
        }
    }
    return 0;
}
