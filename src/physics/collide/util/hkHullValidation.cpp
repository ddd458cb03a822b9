#include "physics/collide/util/hkHullValidation.h"

#include <cmath>

#include "physics/collide/util/hkHullPointUtil.h"

namespace {
int vertexOf(const hkHullTopology& t, const hkHullFace& f, int k)
{
    return t.edge(f.m_corners[k]).m_vertex;
}

bool validateFaces(bool ok, const hkHullTopology& t, const hkArray<hkHullFace>& faces, bool solid)
{
    for (int i = 0; i < faces.getSize(); ++i) {
        if (solid) {
            const int mid = vertexOf(t, faces[i], 1);
            ok = ok && mid != vertexOf(t, faces[i], 0) && mid != vertexOf(t, faces[i], 2);
        }
        bool e01 = false, e02 = false, e12 = false;
        for (int j = 0; j < faces.getSize() && (ok || !solid); ++j) {
            if (j == i) {
                continue;
            }
            if (solid) {
                bool same = true;
                for (int k = 0; k < 3; ++k) {
                    same = same && vertexOf(t, faces[i], k) == vertexOf(t, faces[j], k);
                }
                if (same) {
                    bool close = true;
                    for (int k = 0; k < 4; ++k) {
                        close = close && std::fabs(faces[i].m_plane.v[k] - faces[j].m_plane.v[k]) <= 0.001f;
                    }
                    if (close) {
                        ok = false;
                    }
                }
                bool shared = true;
                shareEdges(shared, t, faces[i], faces[j], e01, e02, e12);
                ok = ok && shared;
            } else {
                bool unused = true;
                shareEdges(unused, t, faces[i], faces[j], e01, e02, e12);
            }
        }
        ok = ok && e01 && e02 && e12;
    }
    return ok;
}
} // namespace

bool& pointsInsidePlanes(bool& ok, const hkArray<hkVector4>& points, const hkArray<hkVector4>& vertices,
                         const hkArray<hkVector4>& planes, float tolerance)
{
    ok = true;
    for (int p = 0; p < planes.getSize() && ok; ++p) {
        const hkVector4& pl = planes[p];
        for (int i = 0; i < points.getSize() && ok; ++i) {
            ok = pl.dot3(points[i]) + pl.v[3] < tolerance;
        }
        for (int i = 0; i < vertices.getSize() && ok; ++i) {
            ok = pl.dot3(vertices[i]) + pl.v[3] < tolerance;
        }
    }
    return ok;
}

bool& shareEdges(bool& ok, const hkHullTopology& t, const hkHullFace& f, const hkHullFace& g, bool& edge01,
                 bool& edge02, bool& edge12)
{
    const int a = vertexOf(t, f, 0), b = vertexOf(t, f, 1), k = vertexOf(t, f, 2);
    const int d = vertexOf(t, g, 0), e = vertexOf(t, g, 1), h = vertexOf(t, g, 2);
    ok = true;
    auto hit = [&](bool& flag) {
        if (flag) {
            ok = false;
        }
        flag = true;
    };
    if (a == d) {
        if (b == e || b == h) {
            hit(edge01);
        }
        if (k == e || k == h) {
            hit(edge02);
        }
    }
    if (a == e) {
        if (b == h) {
            hit(edge01);
        }
        if (k == h) {
            hit(edge02);
        }
    }
    if ((b == d && (k == e || k == h)) || (b == e && k == h)) {
        hit(edge12);
    }
    return ok;
}

bool& validateHull(bool& valid, const hkHullBuildConfig& cfg, const hkVector4* points, int count,
                   const hkHullTopology& topology, hkArray<hkVector4>& vertices)
{
    hkArray<hkVector4> copy;
    copy.reserve(count);
    for (int i = 0; i < count; ++i) {
        copy.pushBack(points[i]);
    }
    hkVector4 extentV, centreV, extentP, centreP;
    if (cfg.m_normalizeInput) {
        normalizePoints(vertices, extentV, centreV);
        normalizePoints(copy, extentP, centreP);
    }
    valid = true;
    hkArray<hkVector4> planes;
    hkArray<hkHullFace> faces;
    hkVector4 flatPlane;
    bool flat = false;
    bool result;
    // The topology's indices name the caller's vertex array: read faces through it so the planes
    // are those of the (possibly normalised) vertices.
    hkHullTopology view;
    view.m_vertices = vertices.begin();
    copyHalfEdges(view, topology);
    extractHullPlanes(result, cfg, view, vertices, flatPlane, flat, planes, faces);
    bool ok;
    pointsInsidePlanes(ok, copy, vertices, planes, cfg.m_containmentTolerance);
    if (flat) {
        valid = validateFaces(ok, view, faces, false);
    } else {
        ok = validateFaces(ok, view, faces, true);
        if (vertices.getSize() > 2) {
            ok = ok && faces.getSize() + vertices.getSize() == topology.getNumHalfEdges() / 2 + 2;
        }
        valid = ok;
    }
    if (cfg.m_normalizeInput) {
        denormalizePoints(vertices, extentV, centreV);
    }
    return valid;
}

bool& validateTopology(bool& ok, const hkHullTopology& t)
{
    const int n = t.getNumHalfEdges();
    ok = true;
    for (int i = 0; i < n && ok; ++i) {
        const int tw = t.edge(i).m_twin;
        ok = tw < n && t.edge(tw).m_twin == i;
    }
    for (int i = 0; i < n && ok; ++i) {
        const int nx = t.edge(t.edge(i).m_twin).m_next;
        ok = nx < n && t.edge(nx).m_vertex == t.edge(i).m_vertex;
    }
    if (n > 2) {
        for (int i = 0; i < n && ok; ++i) {
            const int a = t.edge(i).m_next;
            const int b = a < n ? t.edge(a).m_next : n;
            ok = b < n && t.edge(b).m_next == i;
        }
    }
    if (!ok || n == 0) {
        return ok;
    }
    hkInplaceArray<uint8_t, 256> mark;
    mark.setSize(n);
    for (int i = 0; i < n; ++i) {
        mark[i] = 0;
    }
    hkInplaceArray<int, 1024> stack;
    stack.pushBack(0);
    while (stack.getSize() > 0) {
        const int q = stack.back();
        stack.popBack();
        int x = q;
        for (int guard = 0; guard < n; ++guard) {
            mark[x] = 1;
            x = t.edge(x).m_next;
            if (x == q) {
                break;
            }
        }
        x = q;
        for (int guard = 0; guard < n; ++guard) {
            const int tw = t.edge(x).m_twin;
            if (!mark[tw]) {
                stack.pushBack(tw);
            }
            x = t.edge(x).m_next;
            if (x == q) {
                break;
            }
        }
    }
    for (int i = 0; i < n && ok; ++i) {
        ok = mark[i] == 1;
    }
    return ok;
}
