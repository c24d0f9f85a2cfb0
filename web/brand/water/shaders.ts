// GLSL ES 3.00 of the water: one vertex shader, three passes over the height field.
// State texel: r = height, g = vertical velocity, b = wetness (only grows), a unused.

export const WATER_VERTEX = `#version 300 es
in vec2 aPos;
out vec2 vUv;
void main() {
  vUv = aPos * 0.5 + 0.5;
  gl_Position = vec4(aPos, 0.0, 1.0);
}`;

/** One simulation step: the wave equation on the grid, damped; wetness remembers every wave. */
export const WATER_STEP = `#version 300 es
precision highp float;
uniform sampler2D uState;
uniform vec2 uTexel;
uniform float uDamping;
uniform float uWetGain;
in vec2 vUv;
out vec4 outState;
void main() {
  vec4 s = texture(uState, vUv);
  // Clamped edges read the cell itself for a missing neighbour, so waves reflect.
  float average = (
    texture(uState, vUv - vec2(uTexel.x, 0.0)).r +
    texture(uState, vUv + vec2(uTexel.x, 0.0)).r +
    texture(uState, vUv - vec2(0.0, uTexel.y)).r +
    texture(uState, vUv + vec2(0.0, uTexel.y)).r) * 0.25;
  s.g += (average - s.r) * 2.0;
  s.g *= uDamping;
  s.r += s.g;
  s.b = max(s.b, clamp(abs(s.r) * uWetGain, 0.0, 1.0));
  outState = s;
}`;

/** A raised-cosine dent, round on screen: distances are in canvas heights. */
export const WATER_SPLASH = `#version 300 es
precision highp float;
uniform sampler2D uState;
uniform vec2 uCenter;
uniform float uRadius;
uniform float uStrength;
uniform float uAspect;
in vec2 vUv;
out vec4 outState;
void main() {
  vec4 s = texture(uState, vUv);
  vec2 d = (vUv - uCenter) * vec2(uAspect, 1.0);
  float t = max(0.0, 1.0 - length(d) / uRadius);
  s.r += (0.5 - 0.5 * cos(t * 3.14159265)) * uStrength;
  outState = s;
}`;

/** The water over its scene: refraction, soft shading, a glint, light in the troughs, the reveal. */
export const WATER_RENDER = `#version 300 es
precision highp float;
uniform sampler2D uState;
uniform sampler2D uScene;
uniform vec2 uTexel;
uniform float uSlope;
uniform float uRefract;
uniform float uClear;
in vec2 vUv;
out vec4 outColor;
const vec3 LIGHT = normalize(vec3(-0.45, 0.55, 1.0));
void main() {
  vec4 c = texture(uState, vUv);
  vec4 l = texture(uState, vUv - vec2(uTexel.x, 0.0));
  vec4 r = texture(uState, vUv + vec2(uTexel.x, 0.0));
  vec4 d = texture(uState, vUv - vec2(0.0, uTexel.y));
  vec4 u = texture(uState, vUv + vec2(0.0, uTexel.y));
  vec3 n = normalize(vec3((l.r - r.r) * uSlope, (d.r - u.r) * uSlope, 1.0));
  float shade = dot(n, LIGHT) - LIGHT.z;
  shade = shade / (1.0 + abs(shade) * 1.5);
  float spec = pow(max(dot(reflect(-LIGHT, n), vec3(0.0, 0.0, 1.0)), 0.0), 70.0);
  float focus = (l.r + r.r + d.r + u.r - 4.0 * c.r) * uSlope;
  vec3 tint = mix(vec3(0.13, 0.83, 0.93), vec3(0.66, 0.33, 0.97), clamp(n.x * 3.0 + 0.5, 0.0, 1.0));
  float wet = (2.0 * c.b + l.b + r.b + d.b + u.b) / 6.0;
  float reveal = max(uClear, smoothstep(0.35, 0.65, wet));
  vec3 under = texture(uScene, clamp(vUv + n.xy * uRefract, 0.0, 1.0)).rgb;
  vec3 color = mix(vec3(0.99, 0.995, 1.0), under, reveal);
  color *= 1.0 + shade * 0.7;
  color = mix(color, tint, clamp(shade, 0.0, 0.14));
  color += max(focus, 0.0) * 0.12 + spec * 0.65;
  outColor = vec4(clamp(color, 0.0, 1.0), 1.0);
}`;
