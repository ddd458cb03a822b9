#pragma once
// A vehicle factory for tests: each update collects the dealers' orders and fills every requested
// one at once through `Fill` (null fails the order), unless `hold` keeps them waiting or
// `failNext` says how many of the next ones fail; every vehicle handed back goes to `OnReturned`.
// It is the factory the dealers reach while it lives.
#include "game/world/VehicleDealer.h"

#include <list>
#include <vector>

namespace aitest {

class OrderFactory : public IVehicleFactory {
public:
    OrderFactory() { sInstance = this; }
    ~OrderFactory() override
    {
        if (sInstance == this)
            sInstance = nullptr;
    }
    OrderFactory(const OrderFactory&) = delete;
    OrderFactory& operator=(const OrderFactory&) = delete;

    void AddDealer(VehicleDealer* d) override { dealers.push_back(d); }
    void RemoveDealer(VehicleDealer* d) override { dealers.remove(d); }
    void ReturnOrder(VehicleOrder& order) override { OnReturned(order.vehicle); }
    bool QueueOrder(const VehicleOrder& order) override
    {
        if (order.state != VehicleOrder::kRequested && order.state != VehicleOrder::kReturning)
            return false;
        pending.push_back(order);
        return true;
    }
    bool ProcessOrder(VehicleOrder& order) override
    {
        if (order.state == VehicleOrder::kReturning)
            OnReturned(order.vehicle);
        return false;
    }
    void Update() override
    {
        for (VehicleDealer* d : std::vector<VehicleDealer*>(dealers.begin(), dealers.end()))
            d->CollectOrders();
        if (hold)
            return;
        for (VehicleOrder& o : pending) {
            if (o.state == VehicleOrder::kReturning) {
                OnReturned(o.vehicle);
                continue;
            }
            Ordered(o);
            if (failNext > 0) {
                --failNext;
                o.vehicle = nullptr;
                o.params.resultFlags |= VehicleOrder::kNothingBuilt;
            } else {
                o.vehicle = Fill(o);
            }
            o.state = VehicleOrder::kFinished;
            o.status = o.vehicle != nullptr ? VehicleOrder::kReady : VehicleOrder::kFailed;
            if (o.dealer != nullptr)
                o.dealer->Orders().push_back(o);
        }
        pending.clear();
    }

    std::list<VehicleDealer*> dealers;
    std::list<VehicleOrder> pending;
    bool hold = false;
    int failNext = 0;

protected:
    // The vehicle that fills a requested order (null: the order fails).
    virtual IVehicle* Fill(VehicleOrder& order) = 0;
    // A vehicle handed back (null when the order carried none).
    virtual void OnReturned(IVehicle* vehicle) = 0;
    // Every requested order the update takes, before it is filled or failed.
    virtual void Ordered(const VehicleOrder& order) { (void)order; }
};

} // namespace aitest
