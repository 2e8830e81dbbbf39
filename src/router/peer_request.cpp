#include "peer_request.h"

#include "address.h"

AttributeList peer_update_request(const QString &address, const std::optional<QString> &comment,
                                  const QString &name)
{
    AttributeList request;
    if (!address.isEmpty())
        request.append({QStringLiteral("allowed-address"), router_allowed_address(address)});
    if (comment && !comment->isEmpty())
        request.append({QStringLiteral("comment"), *comment});
    if (!name.isEmpty())
        request.append({QStringLiteral("name"), name});
    return request;
}
