/*
 * Returns a record's encoded bytes by value, filled through EncodeTo.
 */
#include "core/Interfase/ConnectionRec.h"

namespace dialmera {

TConnectionRec::TBytes TConnectionRec::Encode() const {
    TBytes bytes{};
    EncodeTo(bytes.data());
    return bytes;
}

} // namespace dialmera
