#pragma once
// The clock of a rig's handler and the workers' control queues its parameter writes go to: listed
// before the rig among a test rig's bases, so both are there when the rig takes them.
#include <utility>
#include <vector>

#include "support/manual_clock.hpp"
#include "vantel/app/my_window_handler.hpp"

namespace vantel_test {

struct Clocked {
    ManualClock clock;
    std::vector<vantel_core::chan::Receiver<vantel::engine::WorkerMessage>> controls;
    vantel::MyWindowHandler::ViewLinks views() {
        vantel::MyWindowHandler::ViewLinks links;
        for (int w = 0; w < 2; ++w) {
            auto [tx, rx] = vantel_core::chan::channel<vantel::engine::WorkerMessage>();
            links.controls.push_back(std::move(tx));
            controls.push_back(std::move(rx));
        }
        return links;
    }
};

}  // namespace vantel_test
