#pragma once
// The program's side of a simulated bus: one open serial port on COM1 at 2400 baud, even parity,
// written and read in virtual time. WaitMs is how long an exchange waits for the answer.
#include <gtest/gtest.h>

#include <memory>

#include "sim/world/world.h"

template <int WaitMs>
class SerialBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        port->setPortName("COM1");
        port->setBaudRate(2400);
        port->setParity(platform::Parity::Even);
        port->open();
    }
    common::Bytes exchange(const common::Bytes& telegram, int waitMs = WaitMs) {
        port->write(telegram);
        world.runFor(waitMs);
        return port->readAvailable();
    }

    sim::World world;
    sim::SimBus& bus = world.attachBus("COM1");
    std::unique_ptr<platform::SerialPort> port = world.createSerialPort();
};
