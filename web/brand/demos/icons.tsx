// Small line icons of the demonstrations, stroked in the current colour.
import { StrokeIcon as Icon } from "@/frame/StrokeIcon";

export const PinIcon = () => (
  <Icon size={14} stroke={2.2}>
    <path d="M12 17v5M9 3h6l-1 6 4 4H6l4-4z" />
  </Icon>
);

export const LockIcon = () => (
  <Icon size={16} stroke={2} round={false}>
    <rect x="4.5" y="10.5" width="15" height="10" rx="2.5" />
    <path d="M8 10.5V7.5a4 4 0 0 1 8 0v3" />
  </Icon>
);

export const AlarmIcon = () => (
  <Icon size={15} stroke={2.2} round={false}>
    <circle cx="12" cy="13" r="8" />
    <path d="M12 9v4l2.5 2M5 3 2 6M19 3l3 3" />
  </Icon>
);

export const MegaphoneIcon = () => (
  <Icon size={13} stroke={2.2}>
    <path d="M3 11v2a1 1 0 0 0 1 1h2l5 4V6L6 10H4a1 1 0 0 0-1 1zM15 9a4 4 0 0 1 0 6M18 6a8 8 0 0 1 0 12" />
  </Icon>
);
