#pragma once

// The links that are up, as the kernel tells them over netlink: one dump, then its notices of every change,
// so that a call with nothing changed reads one empty socket, or none when its caller polled it. Nothing is
// allocated. A process that enters
// another network namespace is told of that namespace's links only after a fork (as a private namespace is
// entered in a child); one that changes namespace in place keeps hearing of the old one's.
namespace dialmera::ras {

enum class LinkListing {
    Complete,    // every link was listed once
    Interrupted, // the links changed during the listing: some may be missing or listed twice
    Failed,      // the links could not be listed
};

// A link's name and its interface index, which the kernel gives each new interface (a PPP link gets a new one at
// every connection).
using LinkVisitor = void (*)(const char* name, int index, void* context);

// Calls `visit` with the name and index of each link that is a point-to-point link, up and running (never the
// loopback). On Interrupted or Failed it may have been called for some links already. `quietSocket`: the
// socket that LinkNoticeSocket gave, which the caller polled just before and found without notices; it is
// then not read again. -1 when the caller polled nothing.
LinkListing ListUpPointToPointLinks(LinkVisitor visit, void* context, int quietSocket = -1) noexcept;

// The socket on which the kernel's notices of changed links arrive while the list follows them, for a
// caller to poll together with its own descriptors; -1 while the list follows none.
int LinkNoticeSocket() noexcept;

} // namespace dialmera::ras
