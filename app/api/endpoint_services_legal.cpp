// The public legal-documents operation of the endpoint-service layer.
#include "api/endpoint_groups_shop.h"
#include "api/endpoint_services.h"
#include "backend/api_client.h"

namespace corvalin::api {

QCoro::Task<ResultMap> EndpointServices::getLegalDocuments() {
    PlainOperation<LegalDocuments> op;
    op.steps = SessionSteps::none;
    op.call = [](backend::ApiClient& client) { return PublicApi(client).getLegalDocuments(); };
    op.toJson = [](const LegalDocuments& documents) {
        Json data = Json::object();
        data["legals"] = Json::array({documents.toJson()});
        return data;
    };
    op.successMessage = "Legal documents retrieved";
    op.failText = "Failed to get legal documents";
    op.errorPrefix = "Failed to get legal documents: ";
    co_return co_await runPlain(std::move(op));
}

} // namespace corvalin::api
