// The directory facet over OpenLDAP's client library: paths name servers, searches are paged with the
// simple paged-results control, and the session binds with Kerberos (SASL GSSAPI) when a ticket is there,
// otherwise with the configured simple bind (only over TLS, or to a loopback server), otherwise anonymously.
// With KORVANE_NETWORK=loopback only servers on this machine are reached: loopback addresses, "localhost", names the
// hosts file gives loopback addresses only, and local sockets (ldapi://); the library's own servers (LDAPURI, the URI
// line of ldap.conf) included. Any other server is refused with E_DS_SERVER_NOT_ALLOWED.
#pragma once

#include "Platform.Directory.h"

#include <map>
#include <string>

namespace platform
{
struct LdapDirectoryConfig
{
    // The server of serverless paths; empty: the client library's own default (ldap.conf).
    std::string DefaultUri;
    // Servers as paths name them (ASCII lower case, with their ":port" when a path gives one) and the URI that
    // reaches each; a server that is not here is reached as "ldap://" + the server.
    std::map<std::u16string, std::string> ServerUris;
    // The global catalog that "GC:" lists; empty: DefaultUri's host on port 3268, or none without DefaultUri.
    std::string GlobalCatalogUri;
    // Simple bind; an empty DN binds anonymously.
    std::string BindDn;
    std::string Password;
    // StartTLS before binding (a server reached by "ldaps://" is encrypted already).
    bool StartTls = false;
    // SASL GSSAPI when a Kerberos ticket cache is there.
    bool UseKerberos = true;
};

// A new LDAP-backed directory with that configuration.
std::shared_ptr<IDirectory> NewLdapDirectory(LdapDirectoryConfig config);
} // namespace platform
