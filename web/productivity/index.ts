// The productivity screens' entry: notifications, meetings, scheduled tasks and skills.

// Meetings: the recorder with its buttons, pill and panel, placed by the chat page.
export { useMeeting, type Meeting, type MeetingOptions } from './meeting/useMeeting';
