// The skills library: skills by origin, importing a package, renaming, exporting and deleting,
// and handing the skill-creator prompt to the chat. The level's limit is checked before an import.
import { messageOf } from '../../core/api/apiError';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { clipped, shownName } from '../../core/display';
import { FrameContent, FrameTabs, FullWindowFrame } from '../../core/frame/FullWindowFrame';
import { DialogActions, FrameDialog } from '../../core/frame/FrameDialog';
import { confirmDialog } from '../../core/notices/confirm';
import { toast } from '../../core/notices/toast';
import { saveBlob } from '../../desktop/save/save';
import { DownloadIcon, PlusIcon } from '../../core/ui/icons';
import { PencilIcon, SparkleIcon, TrashIcon, UploadIcon, ChevronUpIcon } from '../icons';
import { ListEmpty, ListFailed, ListLoading, ListMore, SHOWN_CARDS } from '../listState';
import { TemplateForm } from '../templateForm';
import { deleteSkill, exportSkill, fetchSkills, importSkill, renameSkill, type Skill, type SkillLibrary } from './skillsApi';
import {
  applyLibrary,
  DEFAULT_SKILL_LIMIT,
  formatSkillSize,
  inSkillTab,
  isCreated,
  limitReachedText,
  SKILL_TABS,
  skillFileProblem,
  skillZipName,
  type LibraryState,
  type SkillTab,
} from './skillRules';
import { SKILL_CREATOR_TEMPLATE } from './templates';
import '../productivity.css';
import { compositionHandlers, isCompositionKey } from '../../core/ui/composition';

export interface SkillsPanelProps {
  open: boolean;
  onClose: () => void;
  onCompose: (text: string) => void;
  isFullscreen: boolean;
}

// A card shows three lines of its description; the rest is never laid out.
const DESCRIPTION_SHOWN = 400;

function SkillCard({ skill, onExport, onRename, onDelete }: { skill: Skill; onExport: () => void; onRename: () => void; onDelete: () => void }) {
  const created = isCreated(skill);
  return (
    <div className="st-card sk-card" data-skill-dir={skill.dir}>
      <span className="st-card-icon sk-icon" aria-hidden="true">
        <SparkleIcon />
      </span>
      <div className="st-card-main">
        <div className="st-card-title">
          <span className="st-card-name">{shownName(skill.name)}</span>
          <span className={created ? 'sk-origin-badge is-created' : 'sk-origin-badge is-imported'}>{created ? '自建' : '导入'}</span>
        </div>
        <div className="st-card-prompt">{skill.description ? clipped(skill.description, DESCRIPTION_SHOWN) : '暂无描述'}</div>
        <div className="st-card-meta">
          <span>{skill.files} 个文件</span>
          <span>{formatSkillSize(skill.size)}</span>
        </div>
      </div>
      <div className="st-card-actions sk-actions">
        <button type="button" className="sk-icon-btn" title="导出 ZIP" aria-label="导出 ZIP" onClick={onExport}>
          <DownloadIcon />
        </button>
        <button type="button" className="sk-icon-btn" title="重命名" aria-label="重命名" onClick={onRename}>
          <PencilIcon />
        </button>
        <button type="button" className="sk-icon-btn danger" title="删除" aria-label="删除" onClick={onDelete}>
          <TrashIcon />
        </button>
      </div>
    </div>
  );
}

export function SkillsPanel({ open, onClose, onCompose, isFullscreen }: SkillsPanelProps) {
  const [lib, setLib] = useState<LibraryState>({ skills: [], level: 'free', limit: DEFAULT_SKILL_LIMIT, used: 0 });
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [template, setTemplate] = useState(SKILL_CREATOR_TEMPLATE);
  const [importing, setImporting] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [renameText, setRenameText] = useState('');
  const [saving, setSaving] = useState(false);
  const [renameError, setRenameError] = useState<string | null>(null);
  const [tab, setTab] = useState<SkillTab>('all');
  const picker = useRef<HTMLInputElement>(null);
  const renameInput = useRef<HTMLInputElement>(null);

  const apply = (reply: SkillLibrary) => setLib((prev) => applyLibrary(prev, reply));

  const shownCount = useRef(0);
  shownCount.current = lib.skills.length;

  // `shown`: the list is read to be shown (opening, 重试). A failure keeps the skills already
  // shown and is told; with none shown it takes the list's place, never an empty list. After a
  // change the list already holds the change's reply, and a failure is only told.
  const refresh = useCallback(async (shown = false) => {
    setLoading(true);
    if (shown) setLoadError(null);
    try {
      const reply = await fetchSkills();
      setLoadError(null);
      setLib((prev) => applyLibrary(prev, reply));
    } catch (err) {
      const message = messageOf(err, '读取技能失败');
      if (shown && shownCount.current === 0) setLoadError(message);
      else toast.error(message);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (!open) return;
    setFormOpen(false);
    setTemplate(SKILL_CREATOR_TEMPLATE);
    setRenaming(null);
    void refresh(true);
  }, [open, refresh]);

  const shownAll = useMemo(() => lib.skills.filter((s) => inSkillTab(s, tab)), [lib.skills, tab]);
  const counts = useMemo(() => {
    const c: Record<SkillTab, number> = { all: 0, created: 0, imported: 0 };
    for (const t of SKILL_TABS) c[t.key] = lib.skills.filter((s) => inSkillTab(s, t.key)).length;
    return c;
  }, [lib.skills]);

  const renamed = renaming === null ? undefined : lib.skills.find((s) => s.dir === renaming);
  useEffect(() => {
    if (renaming === null) return;
    renameInput.current?.focus();
    renameInput.current?.select();
  }, [renaming]);

  if (!open) return null;

  const startImport = () => {
    if (lib.used >= lib.limit) {
      toast.info(limitReachedText(lib.level, lib.limit));
      return;
    }
    setTab('imported');
    setFormOpen(false);
    setRenaming(null);
    picker.current?.click();
  };

  const onPicked = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Cleared whatever comes of it, so the same file can be chosen again.
    input.value = '';
    if (!file) return;
    const problem = skillFileProblem(file);
    if (problem) {
      toast.error(problem);
      return;
    }
    setImporting(true);
    try {
      const reply = await importSkill(file);
      apply(reply);
      void refresh();
      if (reply.warnings.length > 0) toast.info(`技能已导入，安全提示 ${reply.warnings.length} 条：${reply.warnings[0]!.reason}`);
      else toast.success(`已导入技能${reply.skill?.name ? `「${shownName(reply.skill.name, 100)}」` : ''}`);
    } catch (err) {
      toast.error(messageOf(err, '导入技能失败'));
    } finally {
      setImporting(false);
    }
  };

  const openForm = () => {
    setTab('created');
    setRenaming(null);
    setFormOpen(true);
  };

  const selectTab = (key: SkillTab) => {
    setTab(key);
    setFormOpen(false);
    setRenaming(null);
  };

  const saveRename = async () => {
    if (!renamed || saving) return;
    const name = renameText.trim();
    if (!name) {
      setRenameError('技能名称不能为空');
      return;
    }
    if (name === renamed.name) {
      setRenaming(null);
      return;
    }
    setSaving(true);
    setRenameError(null);
    try {
      apply(await renameSkill(renamed.dir, name));
      void refresh();
      setRenaming(null);
      toast.success('技能已重命名');
    } catch (err) {
      setRenameError(messageOf(err, '重命名失败'));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (skill: Skill) => {
    if (!(await confirmDialog(`确定删除技能「${shownName(skill.name, 100)}」吗？删除后无法恢复。`, '删除技能'))) return;
    try {
      const reply = await deleteSkill(skill.dir);
      setLib((prev) => ({ ...prev, skills: prev.skills.filter((s) => s.dir !== skill.dir) }));
      apply(reply);
      void refresh();
      toast.success('技能已删除');
    } catch (err) {
      toast.error(messageOf(err, '删除技能失败'));
    }
  };

  const exportOne = async (skill: Skill) => {
    try {
      const blob = await exportSkill(skill.dir);
      await saveBlob(blob, skillZipName(skill), 'application/zip');
    } catch (err) {
      toast.error(messageOf(err, '导出失败'));
    }
  };

  const shown = shownAll.slice(0, SHOWN_CARDS);
  const tabLabel = SKILL_TABS.find((t) => t.key === tab)!.label;

  let content;
  if (loadError !== null) {
    content = <ListFailed title="技能加载失败" message={loadError} onRetry={() => void refresh(true)} />;
  } else if (loading && lib.skills.length === 0) {
    content = <ListLoading />;
  } else if (tab === 'all' && lib.skills.length === 0) {
    content = (
      <ListEmpty className="sk-empty" icon={<SparkleIcon size={28} />} title="还没有自己的技能" text="用 skill-creator 创建一个专属技能，或导入现成的 SKILL 包（ZIP 最大 20MB）。">
        <div className="sk-empty-actions">
          <button type="button" className="frame-btn primary" onClick={openForm}>
            用模板创建
          </button>
          <button type="button" className="frame-btn" onClick={startImport}>
            导入技能
          </button>
        </div>
      </ListEmpty>
    );
  } else if (shown.length === 0 && tab === 'created') {
    content = (
      <ListEmpty className="sk-empty" icon={<SparkleIcon size={28} />} title="还没有自建技能" text="通过新建技能并在会话中保存后，会出现在这里。">
        <button type="button" className="frame-btn primary" onClick={openForm}>
          新建技能
        </button>
      </ListEmpty>
    );
  } else if (shown.length === 0) {
    content = (
      <ListEmpty className="sk-empty" icon={<SparkleIcon size={28} />} title="还没有导入技能" text="导入 SKILL.zip（最大 20MB）或 SKILL.md 后会出现在这里。">
        <button type="button" className="frame-btn primary" onClick={startImport}>
          导入技能
        </button>
      </ListEmpty>
    );
  } else {
    content = (
      <div className="sk-cards">
        {shown.map((skill) => (
          <SkillCard
            key={skill.dir}
            skill={skill}
            onExport={() => void exportOne(skill)}
            onRename={() => {
              setRenameText(skill.name);
              setRenameError(null);
              setRenaming(skill.dir);
            }}
            onDelete={() => void remove(skill)}
          />
        ))}
        <ListMore hidden={shownAll.length - shown.length} unit="个技能" />
      </div>
    );
  }

  return (
    <FullWindowFrame
      className="sk-page"
      title={
        <>
          技能 <small className="sk-title-sub">SKILLS</small>
        </>
      }
      onClose={onClose}
      isFullscreen={isFullscreen}
      actions={
        <>
          {tab !== 'created' && (
            <button type="button" className="frame-btn" title="导入技能（ZIP 最大 20MB）" disabled={importing} onClick={startImport}>
              <UploadIcon />
              {importing ? '导入中…' : '导入'}
            </button>
          )}
          {tab !== 'imported' && (
            <button type="button" className="frame-btn primary" onClick={() => (formOpen ? setFormOpen(false) : openForm())}>
              {formOpen ? <ChevronUpIcon /> : <PlusIcon size={14} />}
              {formOpen ? '收起' : '新建技能'}
            </button>
          )}
        </>
      }
    >
      <input ref={picker} type="file" accept=".zip,.md" hidden data-testid="skill-file-input" onChange={(e) => void onPicked(e.currentTarget)} />
      <FrameTabs
          tabs={SKILL_TABS.map((t) => ({
            key: t.key,
            label: (
              <>
                {t.label}
                <span className="sk-tab-count">{counts[t.key]}</span>
              </>
            ),
          }))}
          current={tab}
          onSelect={selectTab}
          width={160}
          className="sk-tabs"
        />
      <FrameContent className="sk-page-content">
        <div className="sk-inner">
          {formOpen && (
            <TemplateForm
              className="st-form sk-form"
              title="用 skill-creator 创建技能"
              subtitle="编辑模板并带入会话，助手分析确认后会创建技能并保存到你的技能库"
              label="技能模板"
              editorClassName="frame-input st-editor sk-editor"
              rows={12}
              text={template}
              onChange={setTemplate}
              emptyText="请先编辑技能模板"
              onCollapse={() => setFormOpen(false)}
              onCompose={(trimmed) => {
                onCompose(trimmed);
                onClose();
              }}
            />
          )}
          <div className="st-list-head">
            <span>
              {tabLabel} {lib.used}/{lib.limit}
            </span>
            <span className="sk-level">{lib.level.toUpperCase()}</span>
          </div>
          {content}
        </div>
      </FrameContent>
      {renamed && (
        <FrameDialog
          title="重命名技能"
          onClose={() => setRenaming(null)}
          className="sk-rename"
          footer={
            <DialogActions onCancel={() => setRenaming(null)} action={saving ? '保存中…' : '保存'} disabled={saving || renameText.trim() === ''} onAction={() => void saveRename()} />
          }
        >
          <label htmlFor="skill-rename-input" className="sk-rename-label">
            技能名称
          </label>
          <input
            id="skill-rename-input"
            ref={renameInput}
            className="frame-input"
            value={renameText}
            onChange={(e) => {
              setRenameText(e.target.value);
              setRenameError(null);
            }}
            {...compositionHandlers}
            onKeyDown={(e) => {
              if (isCompositionKey(e)) return;
              if (e.key === 'Enter') {
                e.preventDefault();
                void saveRename();
              } else if (e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                setRenaming(null);
              }
            }}
          />
          {renameError && <div className="sk-rename-error">{renameError}</div>}
          <div className="sk-rename-hint">按 Enter 保存，Esc 取消</div>
        </FrameDialog>
      )}
    </FullWindowFrame>
  );
}
