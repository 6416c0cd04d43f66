/*
 * Gives the port's destructor its out-of-line definition.
 */
#include "account/account_lists_port.h"

namespace corvalin::account {

AccountListsPort::~AccountListsPort() = default;

} // namespace corvalin::account
