// In-memory state of the service: users, workspaces, sessions, invite codes, avatars, presence reports.
import { randomBytes, randomUUID } from 'node:crypto';
import { AboutLinks } from './about.ts';
import { Captchas } from './captcha.ts';
import { Conversations } from './conversations.ts';
import { Knowledge } from './knowledge.ts';
import { Meetings } from './meetings.ts';
import { Shop } from './pay.ts';
import { PreviewFiles } from './preview-files.ts';
import { Releases } from './releases.ts';
import { Traffic } from './traffic.ts';
import { Works } from './works.ts';
import { Usage } from './usage.ts';
import { Connectors } from './connectors.ts';
import { Productivity } from './productivity.ts';
import type { NewUser, NewWorkspace, UserRecord, WorkspaceRecord } from './accounts.ts';

export interface StoredFile {
  contentType: string;
  data: Buffer;
  ownerId: string;
}

export interface PresenceReport {
  userId: string;
  version: string;
  platform: string;
  deviceId: string;
  launchId: string;
  at: number;
}

export interface InviteCode {
  code: string;
  usedBy: string | null;
}

export function newToken(): string {
  return randomBytes(32).toString('hex');
}

/** What the agent socket service wants to hear of changes made through the REST or control calls. */
export interface AgentHooks {
  conversationDeleted(id: string): void;
  /** The service id a client-made conversation id led to for this user, else the id itself. */
  resolveConversationId(userId: string, id: string): string;
  sessionsRevoked(): void;
  reset(): void;
}

const NO_AGENT: AgentHooks = { conversationDeleted() {}, resolveConversationId: (_userId, id) => id, sessionsRevoked() {}, reset() {} };

export class Store {
  readonly users = new Map<string, UserRecord>();
  /** In creation order (a Map keeps insertion order). */
  readonly workspaces = new Map<string, WorkspaceRecord>();
  /** Token → user id. */
  readonly sessions = new Map<string, string>();
  /** Upper-cased code → record. */
  readonly inviteCodes = new Map<string, InviteCode>();
  /** File name under /api/files/avatars/ → bytes. */
  readonly avatars = new Map<string, StoredFile>();
  readonly presence: PresenceReport[] = [];
  readonly captchas: Captchas;
  readonly traffic = new Traffic();
  /** The release endpoint's answer and the update packages. */
  readonly releases = new Releases();
  /** Files the preview views fetch by address. */
  readonly previewFiles = new PreviewFiles();
  /** The agent's conversations, messages and chat files. */
  readonly conversations = new Conversations();
  /** Knowledge bases of the workspaces (entries, trash, uploads on disk, graphs). */
  readonly knowledge = new Knowledge();
  /** The users' works and their folders. */
  readonly works = new Works();
  /** Packages, coupons, orders and invoices. */
  readonly shop = new Shop();
  /** Meeting audio received on the agent socket and the finalized meetings. */
  readonly meetings = new Meetings();
  /** The about tab's links (a test may replace the reply). */
  readonly about = new AboutLinks();
  /** The accounts' usage records. */
  readonly usage = new Usage();
  /** Platform credentials and MCP entries of the workspaces. */
  readonly connectors = new Connectors();
  /** Notifications, scheduled tasks and skill libraries of the users. */
  readonly productivity = new Productivity();
  /** Set by the agent socket service once it is attached. */
  agentHooks: AgentHooks = NO_AGENT;
  readonly now: () => number;

  constructor(now: () => number = Date.now) {
    this.now = now;
    this.captchas = new Captchas(now);
  }

  /** Drops everything: accounts, sessions, files, captchas and the injected traffic rules and log. */
  clear(): void {
    this.users.clear();
    this.workspaces.clear();
    this.sessions.clear();
    this.inviteCodes.clear();
    this.avatars.clear();
    this.presence.length = 0;
    this.captchas.clear();
    this.traffic.clear();
    this.releases.clear();
    this.previewFiles.clear();
    this.conversations.clear();
    this.knowledge.clear();
    this.works.clear();
    this.shop.clear();
    this.meetings.clear();
    this.about.clear();
    this.usage.clear();
    this.connectors.clear();
    this.productivity.clear();
    this.agentHooks.reset();
  }

  userByPhone(phone: string): UserRecord | null {
    for (const user of this.users.values()) if (user.phone === phone) return user;
    return null;
  }

  userByEmail(email: string): UserRecord | null {
    const wanted = email.toLowerCase();
    for (const user of this.users.values()) if (user.email !== '' && user.email.toLowerCase() === wanted) return user;
    return null;
  }

  /** Users that `account` names: by phone, e-mail (any case) or nickname. */
  usersByAccount(account: string): UserRecord[] {
    const lower = account.toLowerCase();
    const found: UserRecord[] = [];
    for (const user of this.users.values()) {
      if (user.phone === account || (user.email !== '' && user.email.toLowerCase() === lower) || user.name === account) {
        found.push(user);
      }
    }
    return found;
  }

  createUser(input: NewUser): UserRecord {
    const credits = input.credits ?? 1000;
    const user: UserRecord = {
      id: randomUUID(),
      name: input.name,
      phone: input.phone,
      email: input.email ?? '',
      avatar: '',
      level: input.level ?? 'free',
      credits,
      creditsMilli: Math.round(credits * 1000),
      password: input.password,
      createdAt: this.now(),
    };
    this.users.set(user.id, user);
    return user;
  }

  createWorkspace(ownerId: string, input: NewWorkspace): WorkspaceRecord {
    const workspace: WorkspaceRecord = {
      id: randomUUID(),
      ownerId,
      name: input.name,
      icon: input.icon ?? null,
      description: input.description ?? null,
      isDefault: input.isDefault ?? false,
      createdAt: this.now(),
    };
    this.workspaces.set(workspace.id, workspace);
    return workspace;
  }

  workspacesOf(userId: string): WorkspaceRecord[] {
    return [...this.workspaces.values()].filter((w) => w.ownerId === userId);
  }

  /** The workspace when it exists and belongs to `userId`. */
  ownWorkspace(userId: string, workspaceId: string): WorkspaceRecord | null {
    const workspace = this.workspaces.get(workspaceId);
    return workspace && workspace.ownerId === userId ? workspace : null;
  }

  createSession(userId: string): string {
    const token = newToken();
    this.sessions.set(token, userId);
    return token;
  }

  userForToken(token: string): UserRecord | null {
    const userId = this.sessions.get(token);
    return userId === undefined ? null : (this.users.get(userId) ?? null);
  }

  /** Revokes one token, or every session when none is given; answers how many ended. */
  revoke(token?: string): number {
    let n: number;
    if (token === undefined) {
      n = this.sessions.size;
      this.sessions.clear();
    } else {
      n = this.sessions.delete(token) ? 1 : 0;
    }
    if (n > 0) this.agentHooks.sessionsRevoked();
    return n;
  }

  addInviteCode(code: string): void {
    const key = code.toUpperCase();
    if (!this.inviteCodes.has(key)) this.inviteCodes.set(key, { code: key, usedBy: null });
  }

  inviteCodeAvailable(code: string): boolean {
    const record = this.inviteCodes.get(code.toUpperCase());
    return record !== undefined && record.usedBy === null;
  }

  useInviteCode(code: string, userId: string): void {
    const record = this.inviteCodes.get(code.toUpperCase());
    if (record) record.usedBy = userId;
  }
}
