#pragma once
// What a host name says about who runs it: its registrable domain, and whether that
// domain belongs to a service that hosts no games (vendor sites, standards bodies, ad and
// analytics networks, social sites, web mail). The URL policy asks both.

#include <optional>
#include <string>
#include <string_view>

namespace HostName {

// The last two labels of an already lower-cased host, or three when the last is a
// two-letter country code under a common second level ("example.co.uk"); none for a
// host of fewer than two labels.
std::optional<std::u16string> RegistrableDomain(std::u16string_view host);

// Exact membership of a registrable domain in the built-in service list.
bool IsServiceDomain(std::u16string_view domain);

}  // namespace HostName
