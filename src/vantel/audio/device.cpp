/*
 * Sorts device error kinds by how the runtime treats them and gives each a sentence to show.
 * Notices leave the stream playing, retryable kinds are worth another attempt, and the remaining
 * kinds are neither.
 */
#include "vantel/audio/device.hpp"

namespace vantel::audio::device {

// Returns views of string literals, so the text stays valid for the whole run. The switch has no
// default, which lets a compiler warn when a new kind lacks a sentence.
std::string_view text(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::DeviceBusy:
            return "The requested device is temporarily busy. Another application or stream may be using it.";
        case ErrorKind::DeviceChanged:
            return "The audio route changed. The stream was automatically rerouted to a different device.";
        case ErrorKind::DeviceNotAvailable:
            return "The requested audio device is not available. It may have been disconnected.";
        case ErrorKind::HostUnavailable:
            return "The requested audio host is not available. The subsystem or daemon may not be installed or running.";
        case ErrorKind::InvalidInput: return "Invalid input or argument.";
        case ErrorKind::PermissionDenied: return "Permission denied. Grant the required access and retry.";
        case ErrorKind::RealtimeDenied:
            return "Real-time scheduling was refused for the audio thread. Audio may be subject to increased latency or glitches under load.";
        case ErrorKind::ResourceExhausted:
            return "An OS resource limit was reached. Freeing resources and retrying may succeed.";
        case ErrorKind::StreamInvalidated: return "The stream configuration is no longer valid and must be rebuilt.";
        case ErrorKind::UnsupportedConfig: return "The requested stream configuration is not supported by the device.";
        case ErrorKind::UnsupportedOperation: return "The requested operation is not supported.";
        case ErrorKind::Xrun: return "A buffer underrun or overrun occurred.";
        case ErrorKind::BackendError: return "The audio backend returned an unclassified error.";
        // Leaves the switch for the general sentence below, which also covers a value outside the
        // enumeration.
        case ErrorKind::Other: break;
    }
    return "An error occurred.";
}

bool retryable(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::DeviceBusy:
        case ErrorKind::DeviceChanged:
        case ErrorKind::DeviceNotAvailable:
        case ErrorKind::HostUnavailable:
        case ErrorKind::StreamInvalidated: return true;
        // A kind added later counts as not retryable until it is listed above.
        default: return false;
    }
}

// Decides which mailbox queue StreamEvents::error uses. Neither notice is retryable, so the two
// groups do not overlap.
bool is_notice(ErrorKind kind) noexcept { return kind == ErrorKind::RealtimeDenied || kind == ErrorKind::Xrun; }

}  // namespace vantel::audio::device
