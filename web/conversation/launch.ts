// Where and when the last send started, for the first row that arrives to fly from.

export type LaunchPoint = { x: number; y: number; at: number };

let launchPoint: LaunchPoint | null = null;
const FRESH_MS = 1_500;

export function setLaunchPoint(point: LaunchPoint | null) {
  launchPoint = point;
}

/** Reads and clears the launch point. */
export function takeLaunchPoint(): LaunchPoint | null {
  const point = launchPoint;
  launchPoint = null;
  return point;
}

export function recentLaunch(now = performance.now()): boolean {
  return launchPoint !== null && now - launchPoint.at < FRESH_MS;
}
