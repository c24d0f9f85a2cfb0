// The glass bead, ray-marched: signed distances, no meshes, textures or depth buffer.

export const VERTEX_SHADER = `#version 300 es
layout(location = 0) in vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
`;

export const FRAGMENT_SHADER = `#version 300 es
precision highp float;

uniform vec2 uRes;
uniform vec2 uStretch;
uniform float uTurn;
uniform float uTilt;
uniform float uAlpha;
out vec4 outColor;

const float VIEW = 0.95;
const float LIFT = 0.19;
const vec3 KEY = normalize(vec3(-0.55, 0.75, 0.6));
const vec3 CYAN = vec3(0.133, 0.827, 0.933);
const vec3 SKY = vec3(0.055, 0.647, 0.961);
const vec3 BLUE = vec3(0.122, 0.420, 1.0);
const vec3 DEEP = vec3(0.106, 0.271, 0.847);
const vec3 BUBBLE = vec3(0.145, 0.388, 0.922);
const vec3 VIOLET = vec3(0.659, 0.333, 0.969);
const vec3 INDIGO = vec3(0.388, 0.400, 0.945);
const vec3 WAVE_A = vec3(0.369, 0.918, 1.0);
const vec3 WAVE_B = vec3(0.133, 0.722, 0.961);
const vec2 BC = vec2(0.075, 0.065);
const vec2 BR = vec2(0.235, 0.2);

vec2 rot(vec2 v, float a) {
  float c = cos(a), s = sin(a);
  return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// View space to the mark's own space (before stretching distances back by shrink()).
vec3 toShape(vec3 p) {
  p.y += LIFT;
  p.yz = rot(p.yz, uTilt);
  p.xz = rot(p.xz, uTurn);
  p.y = (p.y + 0.5) / uStretch.y - 0.5;
  p.xz /= uStretch.x;
  return p;
}

float shrink() { return min(uStretch.x, uStretch.y); }

float roundCone(vec3 p) {
  const float r1 = 0.5, r2 = 0.03, h = 0.84;
  float b = (r1 - r2) / h;
  float a = sqrt(1.0 - b * b);
  vec2 q = vec2(length(p.xz), p.y);
  float k = dot(q, vec2(-b, a));
  if (k < 0.0) return length(q) - r1;
  if (k > a * h) return length(q - vec2(0.0, h)) - r2;
  return dot(q, vec2(a, b)) - r1;
}

float kivoShape(vec3 q) { return roundCone(q); }

float smin(float a, float b, float k) {
  float h = max(k - abs(a - b), 0.0) / k;
  return min(a, b) - h * h * k * 0.25;
}

float bubbleShape(vec3 q) {
  float ell = (length((q.xy - BC) / BR) - 1.0) * min(BR.x, BR.y);
  vec2 a = vec2(-0.05, -0.05), b = vec2(-0.185, -0.215);
  vec2 pa = q.xy - a, ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  float tail = length(pa - ba * h) - mix(0.08, 0.02, h);
  float d = smin(ell, tail, 0.07);
  vec2 w = vec2(d, abs(q.z) - 0.055);
  return min(max(w.x, w.y), 0.0) + length(max(w, 0.0)) - 0.04;
}

float dotsShape(vec3 q) {
  const float r = 0.038;
  float d = length(q - vec3(BC.x - 0.11, BC.y, 0.082)) - r;
  d = min(d, length(q - vec3(BC.x, BC.y, 0.082)) - r);
  return min(d, length(q - vec3(BC.x + 0.11, BC.y, 0.082)) - r);
}

float kivoAt(vec3 p) { return kivoShape(toShape(p)) * shrink(); }

float insideAt(vec3 p) {
  vec3 q = toShape(p);
  return min(bubbleShape(q), dotsShape(q)) * shrink();
}

const vec3 K1 = vec3(1.0, -1.0, -1.0);
const vec3 K2 = vec3(-1.0, -1.0, 1.0);
const vec3 K3 = vec3(-1.0, 1.0, -1.0);
const vec3 K4 = vec3(1.0, 1.0, 1.0);
const float NE = 0.0015;

vec3 kivoNormal(vec3 p) {
  return normalize(K1 * kivoAt(p + NE * K1) + K2 * kivoAt(p + NE * K2) + K3 * kivoAt(p + NE * K3) + K4 * kivoAt(p + NE * K4));
}

vec3 insideNormal(vec3 p) {
  return normalize(K1 * insideAt(p + NE * K1) + K2 * insideAt(p + NE * K2) + K3 * insideAt(p + NE * K3) + K4 * insideAt(p + NE * K4));
}

// Hermite step with reversed edges: 1 below e1, 0 above e0.
float fall(float e0, float e1, float x) {
  float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

vec3 kivoColour(vec3 q) {
  float g = clamp((0.87 - q.y) / 1.37 + 0.22 * q.x, 0.0, 1.0);
  vec3 base = g < 0.5 ? mix(CYAN, SKY, 2.0 * g) : mix(SKY, BLUE, 2.0 * g - 1.0);
  float side = q.x / max(length(q.xz), 0.001);
  float crescent = smoothstep(0.1, 0.62, side) * fall(0.85, 0.2, q.y) * smoothstep(-0.62, -0.28, q.y);
  base = mix(base, mix(INDIGO, VIOLET, smoothstep(-0.4, 0.25, q.y)), crescent);
  float line = -0.33 + 0.03 * sin(7.0 * q.x + 0.8) + 0.02 * sin(6.0 * q.z);
  float wave = fall(line + 0.012, line - 0.012, q.y);
  return mix(base, mix(WAVE_A, WAVE_B, clamp(q.x + 0.5, 0.0, 1.0)), 0.92 * wave);
}

// The studio: a pale sky, a large soft window top left and a small light on the right.
vec3 env(vec3 d) {
  vec3 c = mix(vec3(0.80, 0.86, 0.96), vec3(1.0), smoothstep(-0.3, 0.6, d.y));
  c += 1.2 * smoothstep(0.88, 0.97, dot(d, KEY));
  c += 1.5 * pow(max(dot(d, normalize(vec3(0.7, 0.3, 0.65))), 0.0), 200.0);
  return c;
}

void main() {
  vec2 uv = gl_FragCoord.xy / uRes * 2.0 - 1.0;
  vec3 ro = vec3(0.0, 0.0, 5.0);
  vec3 rd = normalize(vec3(uv * VIEW, 0.0) - ro);

  float t = 3.7;
  float nearest = 1e9;
  bool hit = false;
  vec3 p = ro;
  for (int i = 0; i < 90; i++) {
    p = ro + t * rd;
    float d = kivoAt(p);
    nearest = min(nearest, d);
    if (d < 0.001) { hit = true; break; }
    t += d;
    if (t > 6.4) break;
  }

  if (!hit) {
    float a = (1.0 - smoothstep(0.0, 2.4 * VIEW / uRes.y, nearest)) * uAlpha;
    outColor = vec4(vec3(0.2, 0.55, 1.0) * a, a);
    return;
  }

  vec3 n = kivoNormal(p);
  vec3 paint = kivoColour(toShape(p));

  vec3 r1 = refract(rd, n, 1.0 / 1.45);
  float s = 0.012;
  int found = 0; // 1 bubble, 2 dots
  vec3 ip = p;
  for (int i = 0; i < 56; i++) {
    ip = p + s * r1;
    vec3 q = toShape(ip);
    float k = shrink();
    float wall = -kivoShape(q) * k;
    float bubble = bubbleShape(q) * k;
    float dots = dotsShape(q) * k;
    if (dots < 0.0015) { found = 2; break; }
    if (bubble < 0.0015) { found = 1; break; }
    if (wall < 0.0015) break;
    s += max(min(wall, min(bubble, dots)), 0.003);
    if (s > 1.3) break;
  }

  vec3 inside;
  if (found > 0) {
    vec3 m = insideNormal(ip);
    float lit = 0.6 + 0.4 * max(dot(m, KEY), 0.0);
    float glint = pow(max(dot(reflect(r1, m), KEY), 0.0), 36.0);
    if (found == 1) {
      vec3 iq = toShape(ip);
      float across = clamp((iq.x - BC.x) * 1.1 - (iq.y - BC.y) * 1.1 + 0.5, 0.0, 1.0);
      inside = mix(BUBBLE, DEEP, across) * lit + 0.3 * glint;
    } else {
      inside = vec3(0.92 + 0.08 * lit) + 0.2 * glint;
    }
    inside = mix(inside, paint, 0.15);
  } else {
    vec3 ne = kivoNormal(ip);
    vec3 r2 = refract(r1, -ne, 1.45);
    if (dot(r2, r2) < 1e-4) r2 = reflect(r1, -ne);
    inside = paint * (0.72 + 0.28 * min(env(r2), vec3(1.4)));
  }

  inside *= 0.84 + 0.22 * max(dot(n, KEY), 0.0);
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
  vec3 colour = min(mix(inside, env(reflect(rd, n)), 0.6 * fresnel), vec3(1.0));
  outColor = vec4(colour * uAlpha, uAlpha);
}
`;
