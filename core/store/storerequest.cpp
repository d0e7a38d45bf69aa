/*
 * Builds the JSON bodies of the store's rank and search requests: each wraps an appclass (start,
 * count and, for a search, title) together with apiversion and the fixed parameter object, written
 * as compact JSON.
 */
#include "core/store/storerequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace StoreRequest {

const char RankPath[] = "/service/appstore3/getrankapps4json";
const char SearchPath[] = "/service/appstore3/searchapp4json";

namespace {
// The client's identity as the store knows it: fixed for this program.
QJsonObject parameter()
{
    const QJsonObject user{{"kivoid", "40718356"}, {"token", "7a1c03d9e82b6"}};
    const QJsonObject client{{"dnum", "6094871"},
                             {"didtoken", "5820917364058"},
                             {"devmodel", "OV-PRN48TaQ7-RFX-2W-MELTX"},
                             {"systemver", "2.1"},
                             {"clientver", "3.0"}};
    return QJsonObject{{"user", user},
                       {"client", client},
                       {"region", "cn"},
                       {"language", "zh_CN"},
                       {"callid", "9126316"}};
}

QByteArray body(const QJsonObject &appclass)
{
    const QJsonObject o{{"apiversion", "3.0"}, {"appclass", appclass}, {"parameter", parameter()}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
} // namespace

QByteArray rankBody(int start)
{
    // start and count are sent as text, not as JSON numbers.
    return body({{"start", QString::number(start)}, {"count", QString::number(RankCount)}});
}

QByteArray searchBody(const QString &title)
{
    // A search always starts at 1 and asks for SearchCount apps, so search results are never
    // paged.
    return body({{"start", "1"}, {"count", QString::number(SearchCount)}, {"title", title}});
}

} // namespace StoreRequest
