// Primary ray generators: the directions of the rays the stochastic engine casts and the random
// weights it draws while tracing their diffraction. They draw from the random state a ray
// collection carries, so a casting repeats exactly from a restored state and each listener and
// portal side keeps its own sequence. The secondary seed is rebuilt from the primary seeds at
// each primary ray: however many weights one ray draws, the rays after it do not change.
// Stack objects over a state they borrow; nothing allocates.
#pragma once

#include <cmath>

#include "base/VxAssert.h"
#include "base/VxRandom.h"
#include "spatial/paths/VxStochasticRay.h"

class RayGenerator {
 public:
  virtual ~RayGenerator() {}
  virtual void initialize() = 0;
  // A unit direction in world space.
  virtual Vec3f NextPrimaryRay() = 0;
  // In [0, 1).
  virtual float NextDiffractionWeight() = 0;
};

// Uniform on the sphere: z from the first primary seed, the azimuth from the second.
class StochasticRayGenerator : public RayGenerator {
 public:
  explicit StochasticRayGenerator(StochasticRayCollection::State& io_state) : m_state(io_state) {}
  void initialize() override {}
  Vec3f NextPrimaryRay() override {
    const float r0 = (float)CVxRng::RandomInt(m_state.primarySeed0);
    const float r1 = (float)CVxRng::RandomInt(m_state.primarySeed1);
    const float z = r0 * m_heightScale / 2147483648.0f - 1.0f;
    const float phi = r1 * m_azimuthRange / 2147483648.0f;
    const float rho = std::sqrt(1.0f - z * z);
    m_state.ResetSecondaryRaySeed();
    return Vec3f(rho * std::cos(phi), rho * std::sin(phi), z);
  }
  float NextDiffractionWeight() override { return (float)CVxRng::RandomInt(m_state.secondarySeed) / 2147483648.0f; }

 protected:
  float m_heightScale = 2.0f;
  float m_azimuthRange = 6.2831855f;
  StochasticRayCollection::State& m_state;
};

// The open hemisphere in front of a portal side: the sphere generator's lower half (height scale
// 1, z in [-1, 0)) turned onto the frame of the side's inward normal.
class PortalRayGenerator : public StochasticRayGenerator {
 public:
  PortalRayGenerator(StochasticRayCollection::State& io_state, const Vec3f& in_direction)
      : StochasticRayGenerator(io_state) {
    using VX::SpatialAudio::Length3;
    VX_ASSERT(fabsf(Length3(in_direction) - 1.0f) < 0.001f);
    m_front = in_direction;
    const float x = in_direction.x, y = in_direction.y, z = in_direction.z;
    m_up = std::fabs(x) > std::fabs(z) ? Vec3f(-y, x, 0.0f) : Vec3f(0.0f, -z, y);
    m_up = VX::SpatialAudio::Normalize3(m_up);
    m_side = m_up.Cross(m_front);
    VX_ASSERT(fabsf(m_front.Dot(m_side)) < 0.001f);
    VX_ASSERT(fabsf(m_side.Dot(m_up)) < 0.001f);
    VX_ASSERT(fabsf(Length3(m_side) - 1.0f) < 0.001f);
    VX_ASSERT(fabsf(Length3(m_up) - 1.0f) < 0.001f);
    m_heightScale = 1.0f;
  }
  Vec3f NextPrimaryRay() override {
    const Vec3f v = StochasticRayGenerator::NextPrimaryRay();
    const Vec3f ray = m_side * v.x + m_up * v.y + m_front * (-v.z);
    VX_ASSERT(ray.Dot(m_front) >= 0.f);
    VX_ASSERT(fabsf(VX::SpatialAudio::Length3(ray) - 1.0f) < 0.001f);
    return ray;
  }
  const Vec3f& Side() const { return m_side; }
  const Vec3f& Up() const { return m_up; }
  const Vec3f& Front() const { return m_front; }

 private:
  Vec3f m_side;
  Vec3f m_up;
  Vec3f m_front;
};
