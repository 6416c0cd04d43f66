/*
 * Gives the port's destructor its out-of-line definition.
 */
#include "account/account_details_port.h"

namespace corvalin::account {

AccountDetailsPort::~AccountDetailsPort() = default;

} // namespace corvalin::account
