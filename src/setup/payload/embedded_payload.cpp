/*
 * Feeds the build's embedded manifest to the two-argument ResolvePayloadTargets.
 */
#include "payload.h"

namespace corvel::setup {

std::vector<InstallTarget> ResolvePayloadTargets(const InstallPlan& plan) {
    return ResolvePayloadTargets(plan, EmbeddedPayloadManifest());
}

}  // namespace corvel::setup
