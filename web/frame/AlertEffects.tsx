"use client";

// Sounds and alerts for rising unread counts and due reminders; renders nothing.
export function AlertEffects() {
  return null;
}
