#pragma once
// The peer side of the pairwise agent benchmarks: a fixed set of Bullet object pairs, each with
// the collision algorithm Bullet's dispatcher picks for it, processed once per step.
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>

namespace physics_bench {

class BulletPairSet {
public:
    BulletPairSet() = default;
    BulletPairSet(const BulletPairSet&) = delete;
    BulletPairSet& operator=(const BulletPairSet&) = delete;
    ~BulletPairSet()
    {
        for (btCollisionAlgorithm* algo : algorithms_) {
            algo->~btCollisionAlgorithm();
            dispatcher_.freeCollisionAlgorithm(algo);
        }
    }

    // Makes the dispatcher pick `createFunc` for pairs of the two shape types from then on (the
    // default configuration leaves some of Bullet's special-case algorithms unregistered); the
    // function must outlive the set.
    void useAlgorithm(int proxyTypeA, int proxyTypeB, btCollisionAlgorithmCreateFunc* createFunc)
    {
        dispatcher_.registerCollisionCreateFunc(proxyTypeA, proxyTypeB, createFunc);
    }

    // The algorithm the dispatcher picked for pair i.
    const btCollisionAlgorithm* algorithm(size_t i) const { return algorithms_[i]; }

    // Adds one pair at the given poses; the shapes must outlive the set.
    void add(btCollisionShape* sa, const btTransform& ta, btCollisionShape* sb, const btTransform& tb)
    {
        auto oa = std::make_unique<btCollisionObject>();
        oa->setCollisionShape(sa);
        oa->setWorldTransform(ta);
        auto ob = std::make_unique<btCollisionObject>();
        ob->setCollisionShape(sb);
        ob->setWorldTransform(tb);
        btCollisionObjectWrapper wa(nullptr, sa, oa.get(), oa->getWorldTransform(), -1, -1);
        btCollisionObjectWrapper wb(nullptr, sb, ob.get(), ob->getWorldTransform(), -1, -1);
        algorithms_.push_back(dispatcher_.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS));
        a_.push_back(std::move(oa));
        b_.push_back(std::move(ob));
    }

    // Processes every pair once; returns the contact points their manifolds hold.
    int step()
    {
        int points = 0;
        for (size_t i = 0; i < algorithms_.size(); ++i) {
            const btCollisionObject* oa = a_[i].get();
            const btCollisionObject* ob = b_[i].get();
            btCollisionObjectWrapper wa(nullptr, oa->getCollisionShape(), oa, oa->getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, ob->getCollisionShape(), ob, ob->getWorldTransform(), -1, -1);
            btManifoldResult result(&wa, &wb);
            algorithms_[i]->processCollision(&wa, &wb, info_, &result);
            // Compound and mesh algorithms keep a manifold per child; convex pairs keep one.
            manifolds_.resize(0);
            algorithms_[i]->getAllContactManifolds(manifolds_);
            for (int m = 0; m < manifolds_.size(); ++m) {
                points += manifolds_[m]->getNumContacts();
            }
        }
        return points;
    }

private:
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDispatcherInfo info_;
    std::vector<std::unique_ptr<btCollisionObject>> a_, b_;
    std::vector<btCollisionAlgorithm*> algorithms_;
    btManifoldArray manifolds_;
};

} // namespace physics_bench
