#pragma once

// The links that are up, read from the kernel with one netlink dump, allocating nothing.
namespace dialmera::ras {

enum class LinkListing {
    Complete,    // every link was listed once
    Interrupted, // the links changed during the listing: some may be missing or listed twice
    Failed,      // the links could not be listed
};

using LinkVisitor = void (*)(const char* name, void* context);

// Calls `visit` with the name of each link that is a point-to-point link, up and running (never the
// loopback). On Interrupted or Failed it may have been called for some links already.
LinkListing ListUpPointToPointLinks(LinkVisitor visit, void* context) noexcept;

} // namespace dialmera::ras
